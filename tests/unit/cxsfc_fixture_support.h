// The recorded rig trees of libcxsfc's tests and small mutations of them
// (header only: each test binary takes what it uses).
#ifndef CXSFC_FIXTURE_SUPPORT_H
#define CXSFC_FIXTURE_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cxsfc.h"
#include "snia/hbaapi.h"
#include "test_support.h"

namespace cxsfctest {

namespace fs = std::filesystem;

// A recorded tree: "normal" (two fc_hosts, one remote port with LUNs 0 to 2)
// or "changed" (LUN 300 added, LUN 2 removed).
inline std::string recorded(const std::string &state) { return std::string(CXSFC_FIXTURES) + "/" + state; }

// The initiator's host folder and its remote port's class entry, relative to a tree.
constexpr char kHost1[] = "devices/virtual/net/fcini/ctlr_1/host1";
constexpr char kHost0[] = "devices/virtual/net/fctgt/ctlr_0/host0";
constexpr char kRport1[] = "class/fc_remote_ports/rport-1:0-0";

// A copy of a recorded tree in a new temporary folder, for mutation.
inline std::string copyOf(const std::string &state) {
    const std::string dir = cxstest::makeTempDir("cxsfc-" + state) + "/sys";
    fs::copy(recorded(state), dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return dir;
}

// Moves a device folder (relative path) to a new one (relative, whose parent
// is made) and points every class entry into it at the new place.
inline void relocate(const std::string &tree, const std::string &from, const std::string &to) {
    fs::create_directories(fs::path(tree + "/" + to).parent_path());
    fs::rename(tree + "/" + from, tree + "/" + to);
    for (const auto &cls : fs::directory_iterator(tree + "/class"))
        for (const auto &entry : fs::directory_iterator(cls.path())) {
            if (!entry.is_symlink()) continue;
            std::string target = fs::read_symlink(entry.path()).string();
            const size_t at = target.find(from);
            if (at == std::string::npos) continue;
            target.replace(at, from.size(), to);
            fs::remove(entry.path());
            fs::create_directory_symlink(target, entry.path());
        }
}

// Writes text into a file of a tree (relative path), replacing it.
inline void writeFile(const std::string &tree, const std::string &path, const std::string &text) {
    std::ofstream(tree + "/" + path, std::ios::trunc) << text;
}

// The library's entry points over a tree, with an empty device root (every
// device command fails) unless one is given.
inline HBA_ENTRYPOINTS entriesOver(const std::string &tree, std::string devRoot = "") {
    if (devRoot.empty()) devRoot = cxstest::makeTempDir("cxsfc-dev");
    cxsfc::Roots roots;
    roots.sys = tree;
    roots.dev = devRoot;
    cxsfc::setRootsForTest(roots);
    HBA_ENTRYPOINTS e;
    memset(&e, 0, sizeof e);
    EXPECT_EQ(cxsfc::registerLibrary(&e), HBA_STATUS_OK);
    return e;
}

inline std::string wwnHex(const HBA_WWN &w) { return cxstest::toHex(w.wwn, 8); }

// Opens the adapter of that name; 0 when it is not there.
inline HBA_HANDLE openNamed(const HBA_ENTRYPOINTS &e, const char *name) {
    char n[256];
    snprintf(n, sizeof n, "%s", name);
    return e.OpenAdapterHandler(n);
}

}  // namespace cxsfctest

#endif
