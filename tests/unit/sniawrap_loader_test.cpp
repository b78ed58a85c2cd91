// The common layer's loader seam: every open, look-up and close of a vendor
// library goes through the installed loader, each library opened is closed
// through it again (at once when it proves unusable, else at the free), and
// null restores the real loader.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cxsniahba_reset.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAreArray;

// A loader that forwards to the real one and records each call.
struct Journal {
    // Calls in the order they were made, as short texts the tests compare literally.
    std::vector<std::string> calls;
    // A count and not a flag, because dlopen returns the same handle when a library is opened
    // again.
    std::map<void *, int> open;  // handle -> opens not yet closed
    bool refuseOpens = false;
};
// The loader operations are plain functions without a context argument, so they reach the running
// test's journal through this pointer.
Journal *g_journal = nullptr;

void *recordOpen(const char *path, int flags) {
    // Keeps only the file name, since the temporary directory varies. Without a slash, npos + 1
    // wraps to 0 and the whole path stays.
    const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
    g_journal->calls.push_back("open " + name + (flags == RTLD_LAZY ? " lazy" : " other flags"));
    // The call is recorded before it is refused, so a refused open still shows up in calls.
    if (g_journal->refuseOpens) return nullptr;
    void *handle = sniawrapRealLoader()->open(path, flags);
    if (handle != nullptr) ++g_journal->open[handle];
    return handle;
}

void *recordSym(void *handle, const char *name) {
    // A handle the map doesn't know is inserted with 0 and therefore reported as closed.
    g_journal->calls.push_back(std::string("sym ") + name + (g_journal->open[handle] > 0 ? "" : " of a closed handle"));
    return sniawrapRealLoader()->sym(handle, name);
}

int recordClose(void *handle) {
    g_journal->calls.push_back(g_journal->open[handle] > 0 ? "close" : "close of a handle not open");
    // Closing a handle that isn't open takes its count to -1, which also disturbs the sum in
    // stillOpen.
    --g_journal->open[handle];
    return sniawrapRealLoader()->close(handle);
}

// Forwarded without a record, so error look-ups don't appear in the expected call lists.
const char *recordError() { return sniawrapRealLoader()->error(); }

const LibraryLoaderOps kRecording = {recordOpen, recordSym, recordClose, recordError};

class LoaderSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        cxsniahbaResetForTest();
        dir = cxstest::makeTempDir("loader");
        conf = dir + "/hba.conf";
        cxstest::useHbaConf(conf);
        // Must be set before the recording loader is installed, as its functions dereference the
        // pointer without a check.
        g_journal = &journal;
        sniawrapSetLoaderForTest(&kRecording);
    }
    void TearDown() override {
        // The free comes first, while loader and journal are still in place, so remaining closes
        // are recorded. Clearing g_journal earlier would make recordClose dereference null.
        HBA_FreeLibrary();
        sniawrapSetLoaderForTest(nullptr);
        g_journal = nullptr;
    }
    int stillOpen() const {
        int n = 0;
        for (const auto &h : journal.open) n += h.second;
        return n;
    }

    Journal journal;
    std::string dir, conf;
};

TEST_F(LoaderSeamTest, EveryLibraryOpenedIsClosedThroughTheLoader) {
    struct Case {
        const char *name;
        json description;  // null: the list names a file that does not exist
        bool looked, closedAtLoad, loaded;
    };
    const Case cases[] = {
        {"usable", json{{"adapters", json::array({{{"name", "A-0"}}})}}, true, false, true},
        {"regfail", json{{"register_status", 1}}, true, true, false},
        {"ver0", json{{"version", 0}}, true, true, false},
        {"loadfail", json{{"load_status", 1}}, true, true, false},
        {"noversion", json{{"missing", {"GetVersion"}}}, true, true, false},
        {"absent", nullptr, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the calls and handle counts of the previous case; g_journal still points to the
        // same object.
        journal = Journal();
        const std::string path = c.description.is_null() ? dir + "/" + c.name + ".so"
                                                         : cxstest::installSimHba(dir, c.name, c.description);
        cxstest::writeHbaConf(conf, {{c.name, path}});
        // Builds the exact call list: "usable" expects open and one look-up, "regfail" adds a
        // close, and "absent" has only the open.
        std::vector<std::string> atLoad = {std::string("open ") + c.name + ".so lazy"};
        if (c.looked) atLoad.push_back("sym HBA_RegisterLibrary");
        if (c.closedAtLoad) atLoad.push_back("close");
        HBA_LoadLibrary();
        EXPECT_THAT(journal.calls, ElementsAreArray(atLoad));
        EXPECT_EQ(stillOpen(), c.loaded ? 1 : 0);
        EXPECT_EQ(process.librarytable[0].status == SLOT_LOADED, c.loaded);
        HBA_FreeLibrary();
        EXPECT_EQ(stillOpen(), 0) << "a vendor library was left open after the free";
        // The free adds one call for a loaded library and none otherwise, so a library already
        // closed at load is not closed twice: "usable" goes from 2 to 3, "regfail" stays at 3.
        EXPECT_EQ(journal.calls.size(), atLoad.size() + (c.loaded ? 1u : 0u));
        if (c.loaded) {
            EXPECT_EQ(journal.calls.back(), "close");
        }
        // Starts the next case from a fresh state, since each one checks slot 0.
        cxsniahbaResetForTest();
    }
}

TEST_F(LoaderSeamTest, ALibraryTheLoaderRefusesIsNeitherLookedUpNorClosed) {
    // The library file is installed and listed, so the refusal is what keeps it from loading.
    journal.refuseOpens = true;
    cxstest::writeHbaConf(conf, {{"lib", cxstest::installSimHba(dir, "lib", json::object())}});
    HBA_LoadLibrary();
    EXPECT_THAT(journal.calls, ElementsAreArray({"open lib.so lazy"}));
    EXPECT_EQ(process.librarytable[0].handle, nullptr);
    EXPECT_NE(process.librarytable[0].status, SLOT_LOADED);
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 0u);
}

TEST_F(LoaderSeamTest, NullRestoresTheRealLoader) {
    const LibraryLoaderOps *real = sniawrapRealLoader();
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->open, &dlopen);
    EXPECT_EQ(real->sym, &dlsym);
    EXPECT_EQ(real->close, &dlclose);
    sniawrapSetLoaderForTest(nullptr);
    cxstest::writeHbaConf(conf, {{"lib", cxstest::installSimHba(dir, "lib", json::object())}});
    EXPECT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    EXPECT_EQ(process.librarytable[0].status, SLOT_LOADED);
    // g_journal is still set, so any call that reached the recording functions would show here.
    EXPECT_TRUE(journal.calls.empty()) << "the recording loader was called after null restored the real one";
    // The real error text names why a missing file does not load.
    EXPECT_EQ(real->open((dir + "/absent.so").c_str(), RTLD_LAZY), nullptr);
    // Fetched directly after the failed open, because libdl reports only the latest error.
    const char *why = real->error();
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find("absent.so"), std::string::npos);
}

}  // namespace
