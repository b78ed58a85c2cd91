/*
 * Gives tests their temporary folders, captured output, simulated vendor libraries and text
 * checks. A simulated library is a file copy with its description and journal beside it, both
 * found by adding a suffix to the library path. To reach it through the common layer, the library
 * and a list file are written first, the layer is pointed at that list, and only then are the
 * libraries loaded and the adapter opened. Folders are recorded in one process-wide registry that
 * removes them at exit, and the trace level and adapter table are shared state of the linked core.
 */
#include "test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "cxsniahba_adapters.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

namespace cxstest {

namespace {
// The pid separates processes running at the same time and the atomic counter separates calls and
// threads within one, giving names such as "stdout-4711-0".
std::string nextUnique(const std::string &tag) {
    static std::atomic<int> counter{0};
    return tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

void mkdirs(const std::string &path) {
    std::string cur;
    std::stringstream ss(path);
    std::string part;
    // The leading slash yields an empty part that the loop skips, so the root has to be put in
    // here or an absolute path would turn relative.
    if (!path.empty() && path[0] == '/') cur = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur += part + "/";
        // The result is ignored because a folder that already exists also makes mkdir fail; a real
        // failure shows when the caller creates something inside.
        mkdir(cur.c_str(), 0755);
    }
}

// A nonzero result from remove() is handed back to nftw, which ends the walk of that folder.
int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// Folders made by this process. Each test copies the simulated library into
// its own folder (about 11 MB in a sanitizer build), so they are removed when
// the process ends; they stay when a test failed or CXS_KEEP_TEST_TMP is set,
// for the journals.
struct TempDirs {
    std::mutex lock;
    std::vector<std::string> dirs;
    // Set when the registry is first used, and compared with the pid at exit.
    pid_t owner = getpid();

    ~TempDirs() {
        // A forked child (a death test) leaves its parent's folders alone.
        if (getpid() != owner || getenv("CXS_KEEP_TEST_TMP") != nullptr) return;
        if (::testing::UnitTest::GetInstance()->Failed()) return;
        // FTW_DEPTH visits the contents before their folder, since remove() needs an empty one.
        // FTW_PHYS keeps the walk from following symbolic links out of the tree.
        for (const std::string &dir : dirs) nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

TempDirs &tempDirs() {
    static TempDirs registry;
    return registry;
}
}  // namespace

StdoutCapture::StdoutCapture() : saved_(-1) {}

// Puts stdout back when the captured code threw before stop() was reached.
StdoutCapture::~StdoutCapture() {
    if (saved_ >= 0) stop();
}

// Call it again only after stop(), because saved_ holds the one descriptor that leads back to the
// real stdout.
void StdoutCapture::start() {
    mkdirs(CXS_TEST_TMP);
    path_ = std::string(CXS_TEST_TMP) + "/" + nextUnique("stdout") + ".txt";
    // Text still buffered belongs to the old stdout and would otherwise land in the capture file.
    fflush(stdout);
    saved_ = dup(1);
    int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || saved_ < 0) throw std::runtime_error("cannot capture stdout");
    dup2(fd, 1);
    close(fd);
}

std::string StdoutCapture::stop() {
    if (saved_ < 0) return "";
    // The flush must come before descriptor 1 is switched back, or the last buffered text would
    // miss the file.
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    // Marks the capture as ended, so a second stop() returns an empty text and the destructor does
    // nothing.
    saved_ = -1;
    std::string text = readFile(path_);
    unlink(path_.c_str());
    return text;
}

std::string makeTempDir(const std::string &tag) {
    mkdirs(CXS_TEST_TMP);
    // mkdtemp, so that a folder left by an earlier process with a reused pid
    // is never taken over with its old journals and state files.
    std::string pattern = std::string(CXS_TEST_TMP) + "/" + tag + "-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a folder " + pattern + ": " + strerror(errno));
    std::string dir(name.data());
    TempDirs &registry = tempDirs();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.dirs.push_back(dir);
    return dir;
}

void writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
    // Closing here flushes the buffered rest, so that a failure in it shows in the stream state
    // tested below.
    out.close();
    // A short write (a full disk) would leave a cut library or description
    // that fails later in a way that looks like a product fault.
    if (!out) throw std::runtime_error("cannot write all of " + path + " (is the disk full?)");
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Each instance gets its own file because the dynamic loader would hand back the same loaded
// library, with its globals, for the same file.
std::string installSimHba(const std::string &dir, const std::string &name, const nlohmann::json &description) {
    std::string lib = dir + "/" + name + ".so";
    writeFile(lib, readFile(SIMHBA_LIBRARY));
    writeSimHbaDescription(lib, description);
    return lib;
}

void writeSimHbaDescription(const std::string &libraryPath, const nlohmann::json &description) {
    // Tests read what was called from the journal, which the library keeps
    // only when asked; a description that sets the key itself keeps it.
    nlohmann::json written = description;
    if (written.is_object() && !written.contains("journal")) written["journal"] = true;
    writeFile(libraryPath + ".json", written.dump(2));
}

// A missing journal reads as empty text and so gives no lines, the same as a journal without
// calls.
std::vector<std::string> readJournal(const std::string &libraryPath) {
    std::vector<std::string> lines;
    std::stringstream ss(readFile(libraryPath + ".journal"));
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    return lines;
}

void clearJournal(const std::string &libraryPath) { unlink((libraryPath + ".journal").c_str()); }

// The added space stops a name from matching a longer one: "Open" takes "Open" and "Open 1" but
// not "OpenAdapter 1".
std::vector<std::string> callsOf(const std::vector<std::string> &journal, const std::string &op) {
    std::vector<std::string> out;
    for (const std::string &line : journal)
        if (line == op || line.rfind(op + " ", 0) == 0) out.push_back(line);
    return out;
}

size_t countCalls(const std::vector<std::string> &journal, const std::string &op) {
    return callsOf(journal, op).size();
}

int exchangeTraceLevel(int level) { return process.dflag.exchange(level); }

size_t countOf(const std::string &text, const std::string &what) {
    // An empty text is found at every position and the search would never advance.
    if (what.empty()) return 0;
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Each search starts behind the previous match, so pieces cannot overlap and a repeated piece
// needs a second occurrence. The assertion leaves only this function; the calling test runs on.
void expectInOrder(const std::string &text, const std::vector<std::string> &pieces) {
    size_t at = 0;
    for (const std::string &piece : pieces) {
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: [" << piece << "]\nin:\n" << text;
        at = found + piece.size();
    }
}

size_t countStarts(const std::string &text, const std::string &what) {
    if (what.empty()) return 0;
    size_t n = 0;
    // Moving on by one finds overlapping matches: "aa" starts three times in "aaaa", where
    // countOf() gives two.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void writeHbaConf(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries) {
    std::string text;
    for (const auto &e : entries) text += e.first + "\t" + e.second + "\n";
    writeFile(path, text);
}

void useHbaConf(const std::string &path) {
    // Static, so the pointer handed over below stays valid after this call; the next call replaces
    // the text and passes the pointer anew.
    static std::string keep;
    keep = path;
    sniawrapSetConfPathForTest(keep.c_str());
}

std::string installAndListSimHba(const std::string &dir, const std::string &name, const nlohmann::json &description) {
    const std::string library = installSimHba(dir, name, description);
    writeHbaConf(dir + "/hba.conf", {{name, library}});
    useHbaConf(dir + "/hba.conf");
    return library;
}

const char kSimLocalPort[] = "210000E08B0A1B2C";
const char kSimTarget[] = "500604843E4F1A2B";

nlohmann::json oneAdapterFabric(const nlohmann::json &discovered, const nlohmann::json &extra) {
    nlohmann::json adapter = {
        {"name", "SIM-A0"},
        {"attributes",
         {{"Manufacturer", "QLogic Corporation"},
          {"NodeWWN", "200000E08B0A1B2C"},
          {"DriverVersion", "8.00.02"},
          {"NumberOfPorts", 1}}},
        {"ports", nlohmann::json::array({{{"attributes", {{"NodeWWN", "200000E08B0A1B2C"},
                                                          {"PortWWN", kSimLocalPort},
                                                          {"PortState", 2}}},
                                          {"discovered", discovered}}})}};
    // Replaces whole top-level keys without merging: an extra "attributes" drops all the default
    // ones, so it must bring every attribute the test needs.
    for (auto it = extra.begin(); it != extra.end(); ++it) adapter[it.key()] = it.value();
    return nlohmann::json{{"adapters", nlohmann::json::array({adapter})}};
}

nlohmann::json simTarget(const nlohmann::json &luns, const nlohmann::json &extra) {
    nlohmann::json target = {
        {"attributes", {{"NodeWWN", "500604843E4F1A2A"}, {"PortWWN", kSimTarget}, {"PortState", 2}}},
        {"luns", luns}};
    for (auto it = extra.begin(); it != extra.end(); ++it) target[it.key()] = it.value();
    return target;
}

unsigned int openOnlySimAdapter(const std::string &dir, const std::string &name, const nlohmann::json &description,
                                std::string *library) {
    const std::string lib = installAndListSimHba(dir, name, description);
    // Set before the steps that can fail, so the caller has the path even when 0 is returned.
    if (library != nullptr) *library = lib;
    if (OpenAndValidateLibrary() != 1) {
        ADD_FAILURE() << "the vendor libraries did not load";
        return 0;
    }
    if (HBA_GetNumberOfAdapters() != 1u) {
        ADD_FAILURE() << "the description should name exactly one adapter";
        return 0;
    }
    char adapterName[256] = {0};
    if (HBA_GetAdapterName(0, adapterName) != HBA_STATUS_OK) {
        ADD_FAILURE() << "the adapter has no name";
        return 0;
    }
    const HBA_HANDLE handle = HBA_OpenAdapter(adapterName);
    if (handle == 0) ADD_FAILURE() << "the adapter did not open";
    return handle;
}

// Clears only the records and the count; it does not unload vendor libraries.
void resetAdapterTable() {
    for (HbaRecord &record : process.hbaTable) clearHbaRecord(record);
    process.totalNumberOfRespondingFcHbas = 0;
}

void settleLatencies(std::vector<std::pair<std::string, std::string>> *pairs) {
#ifdef CXSNIAHBA_PLATFORM_SOLARIS
    static const std::regex seconds("[0-9]\\.[0-9]{2}E[-+][0-9]{2,3}");
    // The three forms of a number padded to width three: "  7", " 42" and "105" or longer.
    static const std::regex micros("  [0-9]| [0-9]{2}|[0-9]{3,}");
    for (auto &pair : *pairs) {
        const std::string &key = pair.first;
        const bool unit = key.compare(0, 6, "S_TIM_") == 0;
        // Pairs with other keys stay untouched.
        if (!unit && key.compare(0, 6, "A_TIM_") != 0 && key.compare(0, 7, "PA_TIM_") != 0) continue;
        // The expectation does not stop the loop, so a badly formatted value is reported and still
        // replaced by the zero text.
        EXPECT_TRUE(std::regex_match(pair.second, unit ? micros : seconds)) << key << " = [" << pair.second << "]";
        pair.second = unit ? "  0" : "0.00E+00";
    }
#else
    (void)pairs;
#endif
}

// nibble holds a waiting high digit, or -1 when none waits. Other characters are skipped without
// resetting it, so "0a 0B" gives 10 and 11, while "0x12" pairs 0 with 1 and gives the single byte
// 1. A digit left over at the end is dropped.
std::vector<unsigned char> fromHex(const std::string &hex) {
    std::vector<unsigned char> out;
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (nibble < 0) nibble = v;
        else {
            out.push_back(static_cast<unsigned char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

// High digit first, so 0x2C becomes "2c"; a size of zero gives an empty text.
std::string toHex(const unsigned char *data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

}  // namespace cxstest
