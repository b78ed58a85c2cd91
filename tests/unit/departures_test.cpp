// docs/departures.md names, for every difference it lists, the tests that
// show it. This reads the page and fails when an entry names no test, or a
// test that is not in the tree: a GoogleTest named Suite.Name must be
// defined by TEST, TEST_F or TEST_P; any other name must appear in a file
// under tests/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string title;
    std::vector<std::string> tests;
};

// The "### " entries of the page with the names in backticks of their
// "- **Test:**" or "- **Tests:**" item (which may run over several lines).
std::vector<Entry> entriesOf(const std::string &page) {
    std::vector<Entry> entries;
    std::istringstream in(page);
    std::string line;
    bool inTests = false;
    const std::regex quoted("`([^`]+)`");
    while (std::getline(in, line)) {
        if (line.rfind("### ", 0) == 0) {
            entries.push_back({line.substr(4), {}});
            inTests = false;
            continue;
        }
        if (line.rfind("- **", 0) == 0 || line.rfind("#", 0) == 0 || line.empty())
            inTests = line.rfind("- **Test:**", 0) == 0 || line.rfind("- **Tests:**", 0) == 0;
        if (!inTests || entries.empty()) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
            entries.back().tests.push_back((*it)[1]);
    }
    return entries;
}

// Every file under tests/, read once.
std::vector<std::pair<std::string, std::string>> testSources(const fs::path &root) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".sh" && ext != ".java") continue;
        files.emplace_back(e.path().string(), cxstest::readFile(e.path().string()));
    }
    return files;
}

bool defined(const std::vector<std::pair<std::string, std::string>> &files, const std::string &name) {
    const std::regex gtestName("([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)");
    std::smatch parts;
    if (std::regex_match(name, parts, gtestName)) {
        const std::regex definition("\\bTEST(_F|_P)?\\(\\s*" + parts[1].str() + "\\s*,\\s*" + parts[2].str() + "\\s*\\)");
        for (const auto &file : files)
            if (file.second.find(parts[2].str()) != std::string::npos && std::regex_search(file.second, definition))
                return true;
        return false;
    }
    for (const auto &file : files)
        if (file.second.find(name) != std::string::npos) return true;
    return false;
}

TEST(Departures, EveryNamedTestExists) {
    const std::string page = cxstest::readFile(std::string(CXS_SOURCE_DIR) + "/docs/departures.md");
    ASSERT_FALSE(page.empty()) << "docs/departures.md is missing";
    const std::vector<Entry> entries = entriesOf(page);
    ASSERT_GT(entries.size(), 0u);
    const auto files = testSources(fs::path(CXS_SOURCE_DIR) / "tests");
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.title);
        EXPECT_FALSE(entry.tests.empty()) << "the entry names no test";
        for (const std::string &name : entry.tests) EXPECT_TRUE(defined(files, name)) << name << " is not in tests/";
    }
}

// The reader itself: a page with a missing test and an entry without one.
TEST(Departures, TheCheckSeesAMissingTestAndAnEntryWithout) {
    const std::vector<Entry> entries = entriesOf(
        "# Title\n\n### 1. One\n- **Part:** x\n- **Tests:** `Departures.EveryNamedTestExists`,\n"
        "  `NoSuchSuite.NoSuchTest`\n\n### 2. Two\n- **Why:** `NotATest.Quoted`\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].tests, (std::vector<std::string>{"Departures.EveryNamedTestExists", "NoSuchSuite.NoSuchTest"}));
    EXPECT_TRUE(entries[1].tests.empty());
    const auto files = testSources(fs::path(CXS_SOURCE_DIR) / "tests" / "unit");
    EXPECT_TRUE(defined(files, "Departures.EveryNamedTestExists"));
    EXPECT_FALSE(defined(files, "NoSuchSuite.NoSuchTest"));
    EXPECT_FALSE(defined(files, "Departures.EveryNamed"));
}

}  // namespace
