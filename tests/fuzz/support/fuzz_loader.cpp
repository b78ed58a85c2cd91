// The fuzz loader (the common layer's loader seam) and the fixture vendor
// libraries.
#include "fuzz_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "sniawrap.h"

namespace cxsfuzz {

const char kFixturePrefix[] = "/fuzz/";
const char kInProcessPath[] = "/fuzz/inproc.so";

namespace {

// One simulated vendor library per misbehaviour; "noreg" and "notlib" are
// not copies of it.
struct Fixture {
    const char *name;
    const char *description;  // simhba description; null for the two odd ones
};

#define CXS_ADAPTER(n) "{\"name\": \"" n "\", \"attributes\": {\"Manufacturer\": \"QLogic Corporation\"}}"
// Each name serves as the stem of the listed path and of the file in the fixture folder; the
// description is written beside the library as NAME.so.json. fixtureFolder tells the two rows
// without a description apart by name, so a further row with a null description would need its own
// branch there, before strlen is reached.
const Fixture kFixtures[] = {
    {"ok", "{\"adapters\": [" CXS_ADAPTER("FZ-OK-0") ", " CXS_ADAPTER("FZ-OK-1") "]}"},
    {"two", "{\"adapters\": [" CXS_ADAPTER("FZ-TWO-0") "]}"},
    {"regfail", "{\"register_status\": 1, \"adapters\": [" CXS_ADAPTER("FZ-REG-0") "]}"},
    {"ver0", "{\"version\": 0, \"adapters\": [" CXS_ADAPTER("FZ-V0-0") "]}"},
    {"ver2", "{\"version\": 2, \"adapters\": [" CXS_ADAPTER("FZ-V2-0") "]}"},
    {"loadfail", "{\"load_status\": 1, \"adapters\": [" CXS_ADAPTER("FZ-LOAD-0") "]}"},
    {"noversion", "{\"missing\": [\"GetVersion\"], \"adapters\": [" CXS_ADAPTER("FZ-NOV-0") "]}"},
    {"noload", "{\"missing\": [\"LoadLibrary\"], \"adapters\": [" CXS_ADAPTER("FZ-NOL-0") "]}"},
    {"nofree", "{\"missing\": [\"FreeLibrary\"], \"adapters\": [" CXS_ADAPTER("FZ-NOF-0") "]}"},
    {"nocount", "{\"missing\": [\"GetNumberOfAdapters\"], \"adapters\": [" CXS_ADAPTER("FZ-NOC-0") "]}"},
    {"noname", "{\"missing\": [\"GetAdapterName\"], \"adapters\": [" CXS_ADAPTER("FZ-NON-0") "]}"},
    {"noopen", "{\"missing\": [\"OpenAdapter\", \"CloseAdapter\"], \"adapters\": [" CXS_ADAPTER("FZ-NOO-0") "]}"},
    {"huge", "{\"adapter_count\": -1, \"adapters\": [" CXS_ADAPTER("FZ-HUGE-0") "]}"},
    {"fill", "{\"adapters\": [{\"name\": \"FZ-FILL-0123456789012345678901234567890123456789012345678901234567890\","
             " \"name_fill\": true}]}"},
    {"handle0", "{\"adapters\": [{\"name\": \"FZ-H0-0\", \"handle\": 0}]}"},
    {"noreg", nullptr},
    {"notlib", nullptr},
};
#undef CXS_ADAPTER

// Opened fixture handles and how often each was given out.
enum { kMaxHandles = 64 };
// dlopen returns the same handle when a library is already open, so a slot counts openings per
// handle. A count of 0 marks the slot free, though the old handle value stays in it.
struct OpenHandle {
    void *handle;
    int count;
};
OpenHandle g_open[kMaxHandles];
// Counted apart from g_open because this handle does not come from dlopen and must not reach dlsym
// or dlclose.
int g_inProcessOpens = 0;
// Only its address is used: the handle of the in-process vendor.
char g_inProcessToken;
// While this is null, fuzzOpen treats the in-process path like any other; no fixture has that
// name, so the opening fails.
HBARegisterLibraryFunc g_inProcessRegister = nullptr;

// Empty until fixtureFolder has made the folder, which makes it the "already created" flag as
// well.
std::string g_folder;

void writeFile(const std::string &path, const void *bytes, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot create a fixture file");
    // FUZZ_CHECK evaluates its condition in every build, unlike assert, so the write and the close
    // may stand inside it. Closing is checked too, since buffered bytes may reach the disk only
    // then.
    FUZZ_CHECK(fwrite(bytes, 1, size, f) == size, "short write of a fixture file");
    FUZZ_CHECK(fclose(f) == 0, "cannot close a fixture file");
}

// Makes a real copy, not a link: the dynamic loader recognises a file by device and inode, so
// links to one library would share a single handle and a single set of globals.
void copyFile(const std::string &from, const std::string &to) {
    FILE *f = fopen(from.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, "cannot read a fixture library");
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    writeFile(to, bytes.data(), bytes.size());
}

// Runs at exit. Results are ignored because some of these files need not exist; "noreg", for one,
// gets no .json. rmdir removes only an empty folder, so a new kind of file written there must be
// unlinked here as well.
void removeFolder() {
    if (g_folder.empty()) return;
    for (const Fixture &f : kFixtures) {
        const std::string lib = g_folder + "/" + f.name + ".so";
        unlink(lib.c_str());
        unlink((lib + ".json").c_str());
        unlink((lib + ".state.json").c_str());
    }
    unlink((g_folder + "/hba.conf").c_str());
    rmdir(g_folder.c_str());
}

// The fixture file a listed path stands for; empty when it names none.
std::string fixtureFile(const char *path) {
    // sizeof counts the terminator, so "/fuzz/" gives 7 - 1 = 6.
    const size_t prefix = sizeof kFixturePrefix - 1;
    if (path == nullptr || strncmp(path, kFixturePrefix, prefix) != 0) return std::string();
    for (const Fixture &f : kFixtures) {
        const size_t n = strlen(f.name);
        // Both comparisons together demand the whole name: "/fuzz/ok.so" matches "ok", while
        // "/fuzz/ok2.so" passes the first test and fails the second, where "2.so" is left. The
        // file name is then built from the table, not from the listed path, so no part of a fuzzed
        // path reaches dlopen.
        if (strncmp(path + prefix, f.name, n) == 0 && strcmp(path + prefix + n, ".so") == 0)
            return fixtureFolder() + "/" + f.name + ".so";
    }
    return std::string();
}

int phdrCallback(struct dl_phdr_info *info, size_t, void *data) {
    const std::string &folder = fixtureFolder();
    if (info->dlpi_name != nullptr && strncmp(info->dlpi_name, folder.c_str(), folder.size()) == 0)
        ++*static_cast<int *>(data);
    // A value other than 0 would end dl_iterate_phdr at this object and leave later ones
    // uncounted.
    return 0;
}

void *fuzzOpen(const char *path, int flags) {
    if (path != nullptr && strcmp(path, kInProcessPath) == 0 && g_inProcessRegister != nullptr) {
        ++g_inProcessOpens;
        return &g_inProcessToken;
    }
    const std::string file = fixtureFile(path);
    if (file.empty()) return nullptr;
    void *handle = dlopen(file.c_str(), flags);
    if (handle == nullptr) return nullptr;
    // All slots are searched for the handle before a free one is taken. With slot 0 free and the
    // handle in slot 1, a single combined loop would enter the handle twice and split its count.
    for (OpenHandle &h : g_open) {
        if (h.handle == handle) {
            ++h.count;
            return handle;
        }
    }
    for (OpenHandle &h : g_open) {
        if (h.count == 0) {
            h.handle = handle;
            h.count = 1;
            return handle;
        }
    }
    // Called directly: an unoptimised build cannot see that FUZZ_CHECK(false)
    // does not return.
    checkFailed(__FILE__, __LINE__, "a free handle slot", "more than 64 distinct loader handles open at once");
}

void *fuzzSym(void *handle, const char *name) {
    if (handle == &g_inProcessToken) {
        if (strcmp(name, "HBA_RegisterLibrary") != 0) return nullptr;
        void *symbol;
        // Copies the pointer's bytes, because C++ does not promise a direct cast from a function
        // pointer to void *.
        memcpy(&symbol, &g_inProcessRegister, sizeof symbol);
        return symbol;
    }
    return dlsym(handle, name);
}

int fuzzClose(void *handle) {
    FUZZ_CHECK(handle != nullptr, "dlclose of a null handle");
    if (handle == &g_inProcessToken) {
        FUZZ_CHECK(g_inProcessOpens > 0, "dlclose of the in-process vendor, which is not open");
        --g_inProcessOpens;
        return 0;
    }
    for (OpenHandle &h : g_open) {
        // The count has to be tested too, since a closed slot keeps its handle value; without that
        // a second close would match it and go on to dlclose.
        if (h.handle == handle && h.count > 0) {
            --h.count;
            return dlclose(handle);
        }
    }
    FUZZ_CHECK(false, "dlclose of a handle that is not open (closed twice, or never opened)");
}

// A path that fuzzOpen refuses by itself never reaches dlopen, so dlerror may have no message for
// it and return null.
const char *fuzzError() { return dlerror(); }

const LibraryLoaderOps kFuzzLoader = {fuzzOpen, fuzzSym, fuzzClose, fuzzError};

}  // namespace

const std::string &fixtureFolder() {
    if (!g_folder.empty()) return g_folder;
    const char *base = getenv("CXS_FUZZ_TMP");
    // An empty variable counts as unset. mkdtemp replaces the six X in place, which is why the
    // pattern is a writable string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cxsfuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(&pattern[0]) != nullptr, "cannot make the fixture folder");
    g_folder = pattern;
    // Registered before the files are written, so an ordinary exit also clears a partly filled
    // folder. abort runs no exit handlers, so after a failed check the folder stays.
    atexit(removeFolder);
    for (const Fixture &f : kFixtures) {
        const std::string lib = g_folder + "/" + f.name + ".so";
        if (strcmp(f.name, "noreg") == 0) {
            copyFile(CXS_FUZZ_NOREGISTER, lib);
        } else if (strcmp(f.name, "notlib") == 0) {
            writeFile(lib, "not a library\n", 14);
        } else {
            copyFile(CXS_FUZZ_SIMHBA, lib);
            // No description asks for the journal, so nothing grows while
            // the fuzzer runs.
            writeFile(lib + ".json", f.description, strlen(f.description));
        }
    }
    return g_folder;
}

void setInProcessVendor(HBARegisterLibraryFunc registerLibrary) { g_inProcessRegister = registerLibrary; }

// Counts openings, not libraries: "ok" opened twice and the in-process vendor once give 3, whereas
// mappedFixtureCopies would report 1.
int openLoaderHandles() {
    int n = g_inProcessOpens;
    for (const OpenHandle &h : g_open) n += h.count;
    return n;
}

int mappedFixtureCopies() {
    int n = 0;
    dl_iterate_phdr(phdrCallback, &n);
    return n;
}

void useVendorList(const std::string &path) {
    // Static, so that the pointer handed over below stays valid after the caller's string is gone.
    // Another call may move the text, hence the path is set anew each time.
    static std::string kept;
    kept = path;
    sniawrapSetConfPathForTest(kept.c_str());
    sniawrapSetLoaderForTest(&kFuzzLoader);
}

}  // namespace cxsfuzz

