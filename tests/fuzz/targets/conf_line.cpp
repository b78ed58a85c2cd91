// sniawrapParseConfLine: one piece of a vendor list line, any bytes (the
// list is read in pieces of at most 511 characters).
// Besides the sanitizers: a usable line gives a name and path that are
// exactly the line's fields (first TAB, else first blank, separates; blanks
// before the path dropped), each terminated inside its field; a field too
// long for its slot is reported, never cut.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "sniawrap.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > CONF_LINE_BUFFER - 1) return -1;
    std::unique_ptr<char[]> text = exactText(data, size);
    const std::string line(text.get());
    std::unique_ptr<ConfLine> out(new ConfLine);
    memset(out.get(), 0x5A, sizeof *out);
    const ConfLineResult result = sniawrapParseConfLine(text.get(), out.get());

    const std::string body = line.substr(0, line.find('\n'));
    size_t sep = body.find('\t');
    if (sep == std::string::npos) sep = body.find(' ');
    size_t pathStart = sep == std::string::npos ? body.size() : sep + 1;
    while (pathStart < body.size() && (body[pathStart] == ' ' || body[pathStart] == '\t')) ++pathStart;
    const bool comment = line.empty() ? false : (line[0] == '#' || line[0] == '\n');

    if (comment || sep == std::string::npos || sep == 0 || pathStart == body.size()) {
        FUZZ_CHECK(result == CONF_LINE_SKIPPED, "a comment, empty or one-field line was not skipped");
        return 0;
    }
    const std::string name = body.substr(0, sep), path = body.substr(pathStart);
    FUZZ_CHECK(out->nameLength == name.size(), "name length misread");
    FUZZ_CHECK(out->pathLength == path.size(), "path length misread");
    if (name.size() >= LIBRARY_NAME_SIZE) {
        FUZZ_CHECK(result == CONF_LINE_NAME_TOO_LONG, "a name too long for its slot was not reported");
        return 0;
    }
    FUZZ_CHECK(memchr(out->name, '\0', sizeof out->name) != nullptr, "the name is not terminated in its field");
    FUZZ_CHECK(name == out->name, "the name is not the line's first field");
    if (path.size() >= LIBRARY_PATH_SIZE) {
        FUZZ_CHECK(result == CONF_LINE_PATH_TOO_LONG, "a path too long for its slot was not reported");
        return 0;
    }
    FUZZ_CHECK(result == CONF_LINE_USABLE, "a well-formed line was not usable");
    FUZZ_CHECK(memchr(out->path, '\0', sizeof out->path) != nullptr, "the path is not terminated in its field");
    FUZZ_CHECK(path == out->path, "the path is not the line's second field");
    return 0;
}
