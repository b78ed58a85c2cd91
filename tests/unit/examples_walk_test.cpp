// The bundled example fabrics walked by the self-test entry, without a JVM:
// so every target, the emulated ones too, runs the simulated vendor library
// over the fabrics the console shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "test_support.h"

using json = nlohmann::json;

namespace {

// Installs the adapter descriptions of each example as simulated vendor libraries, lists them in a
// new HBA configuration and runs testLibrary over them. The same descriptions then serve as the
// reference for the check: every adapter must be named in the output, and every online remote port
// must show up in the journal of its own library. The trace level and test flag are global, so
// they are put back after each walk and before the next example.
struct Example {
    const char *folder;
    std::vector<const char *> files;  // one vendor library each, in list order
};

const Example kExamples[] = {
    {"dual-fabric", {"a-qlogic", "b-emulex"}},
    {"tape-library", {"a-jni"}},
};

// Parsing is told not to throw, so bad JSON comes back as a discarded value; the caller must test
// is_discarded() before using it.
json readExample(const std::string &path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    return json::parse(in, nullptr, false);
}

TEST(ExampleWalk, EveryAdapterAndOnlineRemotePortOfEachExampleIsWalkedAndProbed) {
    const int saved = process.dflag.load();
    for (const Example &ex : kExamples) {
        SCOPED_TRACE(ex.folder);
        const std::string dir = cxstest::makeTempDir(std::string("example-") + ex.folder);
        std::vector<std::pair<std::string, std::string>> list;
        std::vector<std::string> libraries;
        std::vector<json> descriptions;
        for (const char *file : ex.files) {
            descriptions.push_back(readExample(std::string(CXS_SOURCE_DIR "/examples/") + ex.folder + "/" + file + ".json"));
            ASSERT_FALSE(descriptions.back().is_discarded()) << file;
            libraries.push_back(cxstest::installSimHba(dir, file, descriptions.back()));
            list.emplace_back(file, libraries.back());
        }
        cxstest::writeHbaConf(dir + "/hba.conf", list);
        cxstest::useHbaConf(dir + "/hba.conf");
        // The table still holds the adapters of the previous example, so it is emptied once the
        // new list is in place.
        cxstest::resetAdapterTable();

        int rc = -2;
        const std::string out = cxstest::captureStdout([&] { rc = testLibrary(); });
        process.dflag.store(saved);
        gTestApp = 0;
        EXPECT_EQ(rc, 0);

        for (size_t i = 0; i < libraries.size(); ++i) {
            const std::vector<std::string> journal = cxstest::readJournal(libraries[i]);
            // The count starts again for each library because each has its own journal.
            size_t online = 0;
            for (const json &adapter : descriptions[i]["adapters"]) {
                const std::string name = adapter["name"];
                EXPECT_THAT(out, ::testing::HasSubstr(" is named " + name + " ")) << name;
                for (const json &port : adapter["ports"])
                    for (const json &remote : port["discovered"]) {
                        // State 2 means online; other ports are neither counted nor expected to be
                        // probed.
                        if (remote["attributes"]["PortState"] != 2) continue;
                        ++online;
                        // Each online remote port is probed: INQUIRY and
                        // REPORT LUNS go to its WWN.
                        const std::string wwn = remote["attributes"]["PortWWN"];
                        size_t probes = 0;
                        for (const std::string &line : cxstest::callsOf(journal, "SendScsiInquiry"))
                            if (cxstest::countOf(line, wwn) != 0) ++probes;
                        EXPECT_GT(probes, 0u) << wwn;
                    }
            }
            // Without this, a description with no online port would pass with zero probes and zero
            // REPORT LUNS.
            EXPECT_GT(online, 0u);
            // INQUIRY may be sent more than once to a port, but REPORT LUNS goes exactly once to
            // each online port.
            EXPECT_EQ(cxstest::countCalls(journal, "SendReportLUNs"), online) << ex.files[i];
            EXPECT_EQ(cxstest::countCalls(journal, "FreeLibrary"), 1u) << ex.files[i];
        }
    }
}

}  // namespace
