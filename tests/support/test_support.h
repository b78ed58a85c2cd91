// Helpers shared by the unit and JVM tests.
#ifndef CXS_TEST_SUPPORT_H
#define CXS_TEST_SUPPORT_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace cxstest {

// Redirects file descriptor 1 (where every trace goes) into a file until
// stop(), which returns what was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    void start();
    std::string stop();

private:
    int saved_;
    std::string path_;
};

// Runs fn with stdout captured and returns the text.
template <typename F>
std::string captureStdout(F &&fn) {
    StdoutCapture cap;
    cap.start();
    fn();
    return cap.stop();
}

// Sets the trace level of the linked core; returns the level it had.
int exchangeTraceLevel(int level);

// Runs fn at trace level `level` with stdout captured, puts the level back
// as it was and returns the text.
template <typename F>
std::string atLevel(int level, F &&fn) {
    const int saved = exchangeTraceLevel(level);
    std::string out = captureStdout(fn);
    exchangeTraceLevel(saved);
    return out;
}

// How many times `what` occurs in text, each found occurrence skipped whole.
size_t countOf(const std::string &text, const std::string &what);
// How many positions of text `what` starts at (overlapping ones counted).
size_t countStarts(const std::string &text, const std::string &what);

// Each of the pieces appears in text, in this order (a test failure names
// the first one that does not).
void expectInOrder(const std::string &text, const std::vector<std::string> &pieces);

// A new empty folder below the build tree's test-tmp, unique per call.
std::string makeTempDir(const std::string &tag);
void writeFile(const std::string &path, const std::string &content);
std::string readFile(const std::string &path);  // empty when missing
bool fileExists(const std::string &path);

// Copies libsimhba.so to dir/name.so and writes its description beside it
// (dir/name.so.json). Returns the library path.
std::string installSimHba(const std::string &dir, const std::string &name, const nlohmann::json &description);
// Rewrites the description of an installed instance. An object description
// without a "journal" key is written with "journal": true, so that
// readJournal sees the calls; one that sets the key (false: no journal)
// is written as given.
void writeSimHbaDescription(const std::string &libraryPath, const nlohmann::json &description);
// The instance's call journal, one call a line (empty when nothing was called).
std::vector<std::string> readJournal(const std::string &libraryPath);
void clearJournal(const std::string &libraryPath);
// The journal lines of operation op (the name alone or followed by a space).
std::vector<std::string> callsOf(const std::vector<std::string> &journal, const std::string &op);
size_t countCalls(const std::vector<std::string> &journal, const std::string &op);

// Writes a vendor library list with one "name<TAB>path" line per entry.
void writeHbaConf(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries);

// Points the common layer of the linked core at a list file.
void useHbaConf(const std::string &path);

// installSimHba, then dir/hba.conf listing that library alone under the same
// name, used by the common layer. Returns the library path.
std::string installAndListSimHba(const std::string &dir, const std::string &name, const nlohmann::json &description);

// installAndListSimHba, then loads the vendor libraries and opens the one
// adapter the description names. Returns its handle, or 0 (with a test
// failure) when a step fails; the caller closes it and frees the libraries.
unsigned int openOnlySimAdapter(const std::string &dir, const std::string &name, const nlohmann::json &description,
                                std::string *library = nullptr);

// The simulated fabric of the SCSI tests: one adapter "SIM-A0" with one
// online port kSimLocalPort reaching the given discovered ports, and a target
// port kSimTarget with the given LUNs. Keys of extra are set on the adapter
// or the target.
extern const char kSimLocalPort[];
extern const char kSimTarget[];
nlohmann::json oneAdapterFabric(const nlohmann::json &discovered, const nlohmann::json &extra = nlohmann::json::object());
nlohmann::json simTarget(const nlohmann::json &luns, const nlohmann::json &extra = nlohmann::json::object());

// Empties the adapter table and its count, as the library has them on load.
void resetAdapterTable();

// The latency values (keys A_TIM_..., PA_TIM_..., S_TIM_...) are what the
// build's timer form measured. The Linux form measures nothing: its values
// stay, to be compared with the zero texts. The Solaris form times the real
// calls: each value must have its key's format ("%7.2E" seconds, "%3.0f"
// microseconds) and is then replaced by the zero text ("0.00E+00", "  0"),
// so that the pairs compare as on Linux.
void settleLatencies(std::vector<std::pair<std::string, std::string>> *pairs);

// Hex text ("0a 0B" or "0a0b") to bytes and back ("0a0b", lower case).
std::vector<unsigned char> fromHex(const std::string &hex);
std::string toHex(const unsigned char *data, size_t size);

}  // namespace cxstest

#endif
