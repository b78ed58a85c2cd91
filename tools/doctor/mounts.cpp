/*
 * Parses mountinfo text into a table and answers questions about paths by comparing strings alone,
 * without touching the file system. Links and ".." must therefore be resolved beforehand. mountOf
 * returns a pointer into the caller's vector, which bindSource can take as its bind mount, so the
 * vector must stay alive and unchanged in between.
 */
#include "mounts.h"

#include <sstream>

namespace doctor {
namespace {

// mountinfo writes blanks, TABs, line ends and backslashes as \ooo.
std::string unescaped(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it stays as it is; "\040" becomes one
        // blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8) & 0xff);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// path is at or below folder.
bool within(const std::string &path, const std::string &folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    // The slash test keeps "/srv/ab" from counting as below "/srv/a".
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

std::vector<Mount> parseMountInfo(const std::string &text) {
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> f;
        std::string word;
        while (in >> word) f.push_back(word);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (f.size() < 6 || dash + 2 >= f.size()) continue;
        // Decoded only after the split, so a blank in a path cannot shift the fields.
        mounts.push_back(Mount{f[2], unescaped(f[3]), unescaped(f[4]), f[dash + 1], unescaped(f[dash + 2])});
    }
    return mounts;
}

const Mount *mountOf(const std::vector<Mount> &mounts, const std::string &path) {
    const Mount *best = nullptr;
    for (const Mount &m : mounts)
        if (within(path, m.mountPoint) && (best == nullptr || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    return best;
}

std::string bindSource(const std::vector<Mount> &mounts, const Mount &bind) {
    for (const Mount &m : mounts) {
        // Compared by address: a copy of the entry would find itself as its own source.
        if (&m == &bind || m.device != bind.device || !within(bind.root, m.root)) continue;
        // Root "/srv/data" against a mount of "/srv" on "/mnt" leaves "/data", giving "/mnt/data".
        const std::string rest = m.root == "/" ? bind.root : bind.root.substr(m.root.size());
        if (m.mountPoint == "/") return rest.empty() ? "/" : rest;
        return m.mountPoint + (rest == "/" ? "" : rest);
    }
    return "";
}

}  // namespace doctor
