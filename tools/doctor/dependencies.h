// The libraries a listed library makes the loader load, found as the loader
// would find them, from the ELF files alone (nothing is loaded): for each
// needed name, the DT_RPATH of the object and of the objects that loaded it
// (when the object has no DT_RUNPATH), LD_LIBRARY_PATH (the server's
// environment: named, not searched), the object's DT_RUNPATH, the folders
// the loader cache is made from, then the default folders (unless the
// object says nodeflib). $ORIGIN, $LIB and $PLATFORM are expanded. A file of
// another class, byte order or machine is passed over, as the loader does.
// (The glibc-hwcaps and legacy platform subfolders of each folder are not
// looked in.)
#ifndef CXS_DOCTOR_DEPENDENCIES_H
#define CXS_DOCTOR_DEPENDENCIES_H

#include <string>
#include <vector>

#include "fs_view.h"

namespace doctor {

// Where the loader looks besides the objects' own run paths.
struct LoaderSearch {
    // The folders the loader cache is made of (/etc/ld.so.conf and its includes).
    std::vector<std::string> cacheFolders;
    // The default folders; empty: those of the loader of each object's kind.
    std::vector<std::string> defaultFolders;
};

// This machine's: /etc/ld.so.conf read with its includes.
LoaderSearch systemLoaderSearch(const FsView &fs);

struct SearchedFolder {
    std::string folder;  // as expanded; may be relative (an empty run path element is ".")
    std::string why;     // e.g. "in the RUNPATH of /opt/v/libv.so"
};

struct Dependency {
    std::string name;      // as DT_NEEDED names it
    std::string neededBy;  // the object that needs it
    // Every folder the loader looks in before it finds it, and the one it
    // finds it in (all of them when it is not found).
    std::vector<SearchedFolder> searched;
    std::string found;  // the file the loader takes; empty when none (the loader's message will say)
};

struct DependencyScan {
    std::vector<Dependency> dependencies;  // every object loaded on the way, breadth first
    bool searchedByName = false;           // some name was searched for (LD_LIBRARY_PATH applies)
};

// The dependencies of the library at path (absolute), transitively.
DependencyScan scanDependencies(const std::string &path, const FsView &fs, const LoaderSearch &search);

}  // namespace doctor

#endif
