// The structure of the library's sources, read from the #include "..."
// lines of src/cxsniahba (unix/ included): the modules form no loop, and
// only the files of an explicit list reach the JNI headers (jni.h or the
// bridge, JavaObjectHelper.h), directly or through a header.
//
// A module is a header and the sources that implement it: a file's stem,
// and a source without a header of its own (cxsniahba_scsi_publish.cpp,
// gs3_queries.cpp, unix/os_special_linux.cpp) belongs to the header whose
// stem begins its name followed by "_" (the longest such).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// File (relative to src/cxsniahba) -> what its #include lines name, resolved
// to files of the tree; "<jni.h>" for the system JNI header. Headers from
// elsewhere (inc/, the C++ library) are left out.
using IncludeMap = std::map<std::string, std::vector<std::string>>;

const char kJni[] = "<jni.h>";
const char kBridge[] = "JavaObjectHelper.h";

// The files that may reach JNI: the bridge, the entry points and the
// native drivers that receive a JNIEnv, and the publishing of pairs to the
// host. The zoning model holds no JNI types: zoning_host converts between
// host lists and the model.
const std::set<std::string> kJniFiles = {
    "JavaObjectHelper.h", "JavaObjectHelper.cpp",
    "cxsniahba_natives.h", "cxsniahba.cpp", "cxsniahba_enumeration.cpp", "cxsniahba_walk.cpp",
    "cxsniahba_volumes.cpp",
    "publisher_host.h", "publisher.cpp",
    "cxsniahba_zoning.cpp", "zoning_host.h", "zoning_host.cpp",
};

std::string stemOf(const std::string &file) {
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

bool isHeader(const std::string &file) { return file.size() > 2 && file.compare(file.size() - 2, 2, ".h") == 0; }

IncludeMap readTree(const fs::path &root) {
    std::set<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.insert(fs::relative(entry.path(), root).generic_string());
    }
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    IncludeMap map;
    for (const std::string &file : files) {
        std::vector<std::string> &out = map[file];
        std::ifstream in(root / file);
        const std::string dir = fs::path(file).parent_path().generic_string();
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string name = m[2].str();
            if (m[1].str() == "<") {
                if (name == "jni.h") out.push_back(kJni);
                continue;
            }
            // As the build finds them: beside the file, then the library's two folders.
            for (const std::string &candidate : {dir.empty() ? name : dir + "/" + name, name, "unix/" + name}) {
                if (files.count(candidate) != 0) {
                    out.push_back(candidate);
                    break;
                }
            }
        }
    }
    return map;
}

std::string moduleOf(const IncludeMap &map, const std::string &file) {
    const std::string stem = stemOf(file);
    if (isHeader(file) || map.count(stem + ".h") != 0) return stem;
    std::string best = stem;
    size_t bestLength = 0;
    for (const auto &entry : map) {
        if (!isHeader(entry.first)) continue;
        const std::string header = stemOf(entry.first);
        if (header.size() > bestLength && stem.compare(0, header.size() + 1, header + "_") == 0) {
            best = header;
            bestLength = header.size();
        }
    }
    return best;
}

// Every loop of the module graph met by a depth-first walk, each as its
// chain: "a (a.cpp includes b.h) -> b (b.cpp includes a.h) -> a".
std::vector<std::string> moduleLoops(const IncludeMap &map) {
    struct Edge {
        std::string to, why;
    };
    std::map<std::string, std::vector<Edge>> graph;
    for (const auto &entry : map) {
        const std::string from = moduleOf(map, entry.first);
        graph[from];
        for (const std::string &included : entry.second) {
            if (included == kJni) continue;
            const std::string to = moduleOf(map, included);
            if (to != from) graph[from].push_back(Edge{to, entry.first + " includes " + included});
        }
    }
    std::vector<std::string> loops;
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::pair<std::string, std::string>> path;  // module, why it leads on
    std::function<void(const std::string &)> visit = [&](const std::string &module) {
        state[module] = 1;
        for (const Edge &edge : graph[module]) {
            path.emplace_back(module, edge.why);
            if (state[edge.to] == 1) {
                std::string chain;
                bool in = false;
                for (const auto &step : path) {
                    if (step.first == edge.to) in = true;
                    if (in) chain += step.first + " (" + step.second + ") -> ";
                }
                loops.push_back(chain + edge.to);
            } else if (state[edge.to] == 0) {
                visit(edge.to);
            }
            path.pop_back();
        }
        state[module] = 2;
    };
    for (const auto &entry : graph)
        if (state[entry.first] == 0) visit(entry.first);
    return loops;
}

// The shortest chain of includes from file to jni.h or the bridge, as
// "a.cpp -> b.h -> <jni.h>"; empty when it reaches neither.
std::string jniChain(const IncludeMap &map, const std::string &file) {
    std::map<std::string, std::string> cameFrom{{file, ""}};
    std::vector<std::string> queue{file};
    for (size_t k = 0; k < queue.size(); ++k) {
        const std::string at = queue[k];
        if (at != file && (at == kJni || at == kBridge)) {
            std::string chain = at;
            for (std::string step = cameFrom[at]; !step.empty(); step = cameFrom[step]) chain = step + " -> " + chain;
            return chain;
        }
        const auto found = map.find(at);
        if (found == map.end()) continue;
        for (const std::string &next : found->second) {
            if (cameFrom.count(next) != 0) continue;
            cameFrom[next] = at;
            queue.push_back(next);
        }
    }
    return std::string();
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += "\n  " + line;
    return text;
}

const IncludeMap &tree() {
    static const IncludeMap map = readTree(fs::path(CXS_SOURCE_DIR) / "src" / "cxsniahba");
    return map;
}

TEST(Layers, ReadsTheIncludesOfTheTree) {
    // The reader itself: files of both folders, includes resolved in both, the
    // system JNI header noted.
    const IncludeMap &map = tree();
    ASSERT_GT(map.size(), 40u);
    auto includes = [&](const std::string &file, const std::string &what) {
        const auto found = map.find(file);
        return found != map.end() && std::count(found->second.begin(), found->second.end(), what) != 0;
    };
    EXPECT_TRUE(includes("cxsniahba_walk.cpp", "cxsniahba_session.h"));
    EXPECT_TRUE(includes("cxsniahba_walk.cpp", "unix/os_special.h"));
    EXPECT_TRUE(includes("unix/os_special_linux.cpp", "unix/os_special.h"));
    EXPECT_TRUE(includes("JavaObjectHelper.h", kJni));
    EXPECT_EQ("cxsniahba_scsi", moduleOf(map, "cxsniahba_scsi_publish.cpp"));
    EXPECT_EQ("unix/os_special", moduleOf(map, "unix/os_special_solaris_uscsi.cpp"));
    EXPECT_EQ("gs3", moduleOf(map, "gs3_zoneserver.cpp"));
}

TEST(Layers, FindsLoopsAndJniChains) {
    // A made-up tree with one loop through three modules and a header that
    // hands jni.h on.
    const IncludeMap map = {
        {"a.h", {}},
        {"a.cpp", {"a.h", "b.h"}},
        {"b.h", {}},
        {"b_part.cpp", {"b.h", "c.h"}},
        {"c.h", {"a.h"}},
        {"c.cpp", {"c.h", "d.h"}},
        {"d.h", {kJni}},
    };
    const std::vector<std::string> loops = moduleLoops(map);
    ASSERT_EQ(1u, loops.size()) << joined(loops);
    EXPECT_EQ("a (a.cpp includes b.h) -> b (b_part.cpp includes c.h) -> c (c.h includes a.h) -> a", loops[0]);
    EXPECT_EQ("c.cpp -> d.h -> <jni.h>", jniChain(map, "c.cpp"));
    EXPECT_EQ("", jniChain(map, "a.cpp"));
    EXPECT_TRUE(moduleLoops({{"a.h", {}}, {"a.cpp", {"a.h"}}, {"b.cpp", {"a.h"}}}).empty());
}

TEST(Layers, NoIncludeLoopBetweenModules) {
    const std::vector<std::string> loops = moduleLoops(tree());
    EXPECT_TRUE(loops.empty()) << "include loops between the modules of src/cxsniahba:" << joined(loops);
}

TEST(Layers, JniOnlyInTheListedFiles) {
    std::vector<std::string> outside, stale;
    for (const auto &entry : tree()) {
        const std::string chain = jniChain(tree(), entry.first);
        const bool listed = kJniFiles.count(entry.first) != 0;
        if (!chain.empty() && !listed) outside.push_back(chain);
        if (chain.empty() && listed && entry.first != kBridge) stale.push_back(entry.first);
    }
    EXPECT_TRUE(outside.empty()) << "files outside the JNI list that reach JNI:" << joined(outside);
    // The list stays exact: a file that no longer needs JNI comes off it.
    EXPECT_TRUE(stale.empty()) << "listed as JNI files but reaching no JNI header:" << joined(stale);
    for (const std::string &file : kJniFiles) EXPECT_EQ(1u, tree().count(file)) << file << " is not in the tree";
}

}  // namespace
