// The linked copies of the library export exactly the host's entry points:
// the six natives, the common layer's HBA_ functions, getUNumFromString,
// testLibrary and gTestApp. Everything else stays hidden, so that a vendor
// library loaded beside it can never bind to the library's internals.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs nm on the library's dynamic symbol table and collects the third column of each line. A
// failed popen gives an empty set, which the caller's ASSERT_FALSE turns into a failure instead of
// a silent pass.
std::set<std::string> definedDynamicSymbols(const std::string &library) {
    std::set<std::string> out;
    // The quotes keep a path with spaces as one shell word, and 2>&1 puts nm's own messages into
    // the same pipe as the symbols.
    std::string command = std::string("'") + CXS_NM + "' -D --defined-only '" + library + "' 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char line[1024];
    while (fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::string address, type, name;
        // A defined symbol prints as address, type and name, so a line with fewer than three words
        // is skipped.
        if (!(in >> address >> type >> name)) continue;
        // For "HBA_GetVersion@@V1" the '@' is at 14 and 14 characters stay; with no '@', find
        // returns npos and substr keeps the whole name.
        out.insert(name.substr(0, name.find('@')));  // drop a version suffix
    }
    pclose(p);
    return out;
}

// The HBA_ functions declared by the library's own HBA API header.
std::set<std::string> declaredHbaFunctions() {
    // A header that cannot be opened leaves the text empty, so the comparison with the expected
    // set fails.
    std::ifstream in(std::string(CXS_SOURCE_DIR) + "/inc/snia/hbaapi.h");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    std::set<std::string> out;
    // Wants HBA_API, a one-word return type, an optional star and the captured name before a
    // parenthesis: "HBA_API HBA_UINT32 HBA_GetVersion(" yields HBA_GetVersion.
    std::regex decl(R"(HBA_API\s+[A-Za-z0-9_]+\s*\*?\s*(HBA_[A-Za-z0-9]+)\s*\()");
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) out.insert((*it)[1]);
    // Declared by the header but not among the exports listed below, so it must not count as
    // expected.
    out.erase("HBA_CheckLibrary");
    return out;
}

// Both tests measure against this set: its HBA_ part against the header, all 33 names against nm.
// A new export has to be added here, and a new HBA_ function also raises the count of 24 below.
const std::set<std::string> kExpected = {
    "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getAdaptersNative",
    "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_updateNative",
    "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getVolumeAttrs",
    "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setInbandOptionNative",
    "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setDeactiveZoneSetNative",
    "Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setActiveZoneSetNative",
    "HBA_GetVersion", "HBA_LoadLibrary", "HBA_FreeLibrary", "HBA_GetNumberOfAdapters", "HBA_GetAdapterName",
    "HBA_OpenAdapter", "HBA_CloseAdapter", "HBA_GetAdapterAttributes", "HBA_GetAdapterPortAttributes",
    "HBA_GetPortStatistics", "HBA_GetDiscoveredPortAttributes", "HBA_GetPortAttributesByWWN",
    "HBA_SendCTPassThru", "HBA_RefreshInformation", "HBA_ResetStatistics", "HBA_GetFcpTargetMapping",
    "HBA_GetFcpPersistentBinding", "HBA_GetEventBuffer", "HBA_SetRNIDMgmtInfo", "HBA_GetRNIDMgmtInfo",
    "HBA_SendRNID", "HBA_SendScsiInquiry", "HBA_SendReportLUNs", "HBA_SendReadCapacity",
    "getUNumFromString", "testLibrary", "gTestApp",
};

TEST(ExportsTest, TheHeaderDeclaresTheExpectedHbaFunctions) {
    std::set<std::string> expectedHba;
    for (const std::string &name : kExpected) {
        if (name.compare(0, 4, "HBA_") == 0) expectedHba.insert(name);
    }
    // The fixed count catches a function dropped from the header and from the list alike, which
    // would leave the two sets equal.
    EXPECT_EQ(expectedHba.size(), 24u);
    EXPECT_EQ(declaredHbaFunctions(), expectedHba);
}

TEST(ExportsTest, EachLinkedCopyExportsExactlyTheEntryPoints) {
    for (const char *library : {CXS_DELIVERABLE_LIBRARY, CXS_TESTCOPY_LIBRARY}) {
        SCOPED_TRACE(library);
        std::set<std::string> symbols = definedDynamicSymbols(library);
        ASSERT_FALSE(symbols.empty()) << "nm found nothing in " << library;
        EXPECT_EQ(symbols, kExpected);
    }
}

}  // namespace
