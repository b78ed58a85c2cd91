/*
 * Follows the needed names of one ELF file through the libraries they lead to, breadth first and
 * without loading anything. The vector of objects in scanDependencies doubles as the queue: a file
 * found for a name is appended, and its own needs are handled when the index reaches it. Objects
 * keep the index of the one that needed them, so the RPATH search can climb back to the listed
 * library. systemLoaderSearch is meant to run first, as its configured folders are an input of the
 * scan.
 */
#include "dependencies.h"

#include <glob.h>

#include <deque>
#include <map>
#include <sstream>

#include "elf_reader.h"

namespace doctor {
namespace {

// Bounds on what a hostile tree of objects can make the scan do.
const size_t kMaxObjects = 512;
const size_t kMaxFileBytes = 512u << 20;
// The first file is read at depth 0, so one at depth 8 is still read and one at depth 9 is not;
// this ends a file that includes itself.
const int kMaxIncludeDepth = 8;

struct Object {
    std::string path;
    ElfDynamic elf;
    int loader;  // index of the object that needed it; -1 for the listed library
};

// "/opt/v/a.so" gives "/opt/v", "/a.so" gives "/" and a bare "a.so" gives ".".
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The search goes on after the inserted text, so a replacement that contains the token is not
// expanded again and the loop ends.
void replaceAll(std::string &s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// A machine without a case gives an empty text, so $PLATFORM then vanishes from the folder.
std::string platformOf(const ElfDynamic &e) {
    switch (e.machine) {
    case 3:
        return "i686";
    case 62:
        return "x86_64";
    case 22:
        return "s390x";
    case 21:
        return e.byteOrder == 2 ? "ppc64" : "ppc64le";
    case 20:
        return "ppc";
    case 43:
        return "sparc64";
    case 183:
        return "aarch64";
    default:
        return "";
    }
}

// A run path as the loader expands it: ':'-separated, an empty element is
// the working directory.
std::vector<std::string> expand(const std::string &runPath, const Object &o) {
    std::vector<std::string> folders;
    const std::string origin = folderOf(o.path), multiarch = multiarchOf(o.elf);
    std::string lib = multiarch.empty() ? "lib" : "lib/" + multiarch;
    size_t start = 0;
    // The comparison is <= so that an ending colon still yields its empty element: "/a:" gives
    // "/a" and ".", and an empty run path gives just ".".
    while (start <= runPath.size()) {
        size_t colon = runPath.find(':', start);
        if (colon == std::string::npos) colon = runPath.size();
        std::string f = runPath.substr(start, colon - start);
        for (const char *token : {"$ORIGIN", "${ORIGIN}"}) replaceAll(f, token, origin);
        for (const char *token : {"$LIB", "${LIB}"}) replaceAll(f, token, lib);
        for (const char *token : {"$PLATFORM", "${PLATFORM}"}) replaceAll(f, token, platformOf(o.elf));
        folders.push_back(f.empty() ? "." : f);
        start = colon + 1;
    }
    return folders;
}

std::vector<std::string> defaultsFor(const ElfDynamic &e) {
    const std::string m = multiarchOf(e);
    std::vector<std::string> f;
    if (!m.empty()) f = {"/lib/" + m, "/usr/lib/" + m};
    f.push_back("/lib");
    f.push_back("/usr/lib");
    return f;
}

// False covers both a file that can't be read and one the ELF reader reports an error for.
bool readObject(const FsView &fs, const std::string &path, ElfDynamic *elf) {
    std::string bytes;
    if (fs.readFile(path, kMaxFileBytes, &bytes) != 0) return false;
    *elf = readElfDynamic(bytes);
    return elf->error.empty();
}

// Folders are appended in reading order, those of an include at the place where it stands, because
// the search order follows from it. A file that can't be read adds nothing.
void readConf(const FsView &fs, const std::string &file, int depth, std::vector<std::string> &out) {
    std::string text;
    if (depth > kMaxIncludeDepth || fs.readFile(file, 1u << 20, &text) != 0) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word != "include") {
            // "folder" or the old "folder=type" form.
            out.push_back(word.substr(0, word.find('=')));
            continue;
        }
        std::string pattern;
        while (words >> pattern) {
            if (pattern[0] != '/') pattern = folderOf(file) + "/" + pattern;
            glob_t g;
            if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
                for (size_t i = 0; i < g.gl_pathc; ++i) readConf(fs, g.gl_pathv[i], depth + 1, out);
            globfree(&g);
        }
    }
}

}  // namespace

LoaderSearch systemLoaderSearch(const FsView &fs) {
    LoaderSearch s;
    readConf(fs, "/etc/ld.so.conf", 0, s.cacheFolders);
    return s;
}

DependencyScan scanDependencies(const std::string &path, const FsView &fs, const LoaderSearch &search) {
    DependencyScan scan;
    std::vector<Object> objects;
    // Appending stops at kMaxObjects, so the vector never reallocates and references into it stay
    // valid during the walk.
    objects.reserve(kMaxObjects + 1);
    Object top{path, {}, -1};
    if (!readObject(fs, path, &top.elf)) return scan;  // the per-line report says what the loader makes of it
    objects.push_back(top);
    std::map<std::string, std::string> loaded;  // name or soname -> file
    loaded[path] = path;
    if (!top.elf.soname.empty()) loaded[top.elf.soname] = path;
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::vector<std::string> needed = objects[i].elf.needed;
        for (const std::string &name : needed) {
            // A name met before, found or not, is skipped, so it is reported once, under the first
            // object that needed it.
            if (loaded.count(name) != 0) continue;
            Dependency d{name, objects[i].path, {}, ""};
            const Object &o = objects[i];
            std::vector<SearchedFolder> order;
            if (name.find('/') != std::string::npos) {
                d.found = name;  // a path: taken as it is (a relative one from the working directory)
            } else {
                scan.searchedByName = true;
                if (!o.elf.hasRunpath)
                    for (int at = static_cast<int>(i); at >= 0; at = objects[static_cast<size_t>(at)].loader) {
                        const Object &chain = objects[static_cast<size_t>(at)];
                        if (!chain.elf.hasRpath || chain.elf.hasRunpath) continue;
                        for (const std::string &f : expand(chain.elf.rpath, chain))
                            order.push_back({f, "in the RPATH of " + chain.path});
                    }
                if (o.elf.hasRunpath)
                    for (const std::string &f : expand(o.elf.runpath, o))
                        order.push_back({f, "in the RUNPATH of " + o.path});
                for (const std::string &f : search.cacheFolders) order.push_back({f, "a folder of the loader cache"});
                if (!o.elf.noDefaultLibs)
                    for (const std::string &f : search.defaultFolders.empty() ? defaultsFor(o.elf) : search.defaultFolders)
                        order.push_back({f, "a default folder of the loader"});
                for (const SearchedFolder &f : order) {
                    // Recorded before the file is tried, so the last entry is the folder of the
                    // hit.
                    d.searched.push_back(f);
                    const std::string candidate = (f.folder == "/" ? "" : f.folder) + "/" + name;
                    ElfDynamic elf;
                    if (readObject(fs, candidate, &elf) && elf.sameKind(o.elf)) {
                        d.found = candidate;
                        break;
                    }
                }
            }
            loaded[name] = d.found;
            // At the bound a dependency is still reported, but its own needs are not followed.
            if (!d.found.empty() && objects.size() < kMaxObjects) {
                Object next{d.found, {}, static_cast<int>(i)};
                if (readObject(fs, d.found, &next.elf)) {
                    // emplace leaves an existing entry alone, so the first file with a soname
                    // keeps it.
                    if (!next.elf.soname.empty()) loaded.emplace(next.elf.soname, d.found);
                    objects.push_back(next);
                }
            }
            scan.dependencies.push_back(d);
        }
    }
    return scan;
}

}  // namespace doctor
