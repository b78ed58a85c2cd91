// libcxsfc.so (both copies) exports HBA_RegisterLibrary and nothing else:
// it is loaded into processes that hold the common layer's own HBA_
// functions, and none of its internals may bind to them or be bound to.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> definedDynamicSymbols(const std::string &library) {
    std::set<std::string> out;
    const std::string command = std::string("'") + CXS_NM + "' -D --defined-only '" + library + "' 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char line[1024];
    while (fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::string address, type, name;
        if (!(in >> address >> type >> name)) continue;
        out.insert(name.substr(0, name.find('@')));
    }
    pclose(p);
    return out;
}

TEST(CxsfcExports, OnlyTheRegistration) {
    for (const char *library : {CXSFC_LIBRARY, CXSFC_FIXTURE_LIBRARY}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(definedDynamicSymbols(library), std::set<std::string>{"HBA_RegisterLibrary"});
    }
}

}  // namespace
