// Which list a library file reads, from its bytes: the marker that
// src/conf/hbaconf_path.cpp puts before the path.
#include <climits>
#include <cstring>

#include "doctor.h"
#include "hbaconf_marker.h"

namespace doctor {

RecordedList recordedList(const std::string &libraryPath, const FsView &fs) {
    RecordedList out;
    std::string bytes;
    // Far more than any build of the library: a larger file is no copy of it.
    const int err = fs.readFile(libraryPath, 256u << 20, &bytes);
    if (err != 0) {
        out.error = "cannot read it: " + std::string(strerror(err));
        return out;
    }
    static const std::string marker = CXSNIAHBA_CONF_MARKER;
    std::string found;
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        const size_t zero = bytes.find('\0', start);
        // The path is no longer than a path can be, and ends in the file.
        if (zero == std::string::npos || zero - start > PATH_MAX + 16) continue;
        const std::string recorded = bytes.substr(start, zero - start);
        if (!found.empty() && recorded != found) {
            out.error = "it records more than one list";
            return out;
        }
        found = recorded;
    }
    const size_t separator = found.find(CXSNIAHBA_CONF_SEPARATOR);
    const std::string kind = found.substr(0, separator);
    if (found.empty() || separator == std::string::npos || (kind != "system" && kind != "test") ||
        separator + 1 == found.size()) {
        out.error = "it records no vendor library list (not a build of the library, or one older than the record)";
        return out;
    }
    out.path = found.substr(separator + 1);
    out.system = kind == "system";
    return out;
}

}  // namespace doctor
