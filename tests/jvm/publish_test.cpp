// Attribute publishing into a real PropertyCollection: the A_* and PA_* keys
// in table order with their exact values, the suffixes of adapters, local
// and discovered ports, vendor texts without terminators, and a host whose
// setPropertyValue throws.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "JavaObjectHelper.h"
#include "Timer.h"
#include "jvm_fixture.h"
#include "publisher.h"
#include "publisher_host.h"
#include "sample_records.h"
#include "snia_util_publish.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using cxstest::sampleAdapter;
using cxstest::samplePort;

// Runs each test at trace level 0 unless it sets another, because level 7 changes the published
// values, and puts the earlier level back afterwards.
class PublishTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        saved_ = process.dflag.load();
        process.dflag.store(0);
    }
    void TearDown() override {
        process.dflag.store(saved_);
        JvmTest::TearDown();
    }

private:
    int saved_ = 0;
};

// Runs fn with a fresh helper and collection and returns the kept pairs.
template <typename F>
Pairs publish(JNIEnv *env, F &&fn) {
    // A plain EXPECT is used in this function because a fatal ASSERT needs a function that returns
    // void.
    jobject pc = cxstest::newPropertyCollection();
    JavaObjectHelper *helper = new JavaObjectHelper(env);
    EXPECT_TRUE(helper->ok());
    // The publisher is given the address of this target, so target and helper must stay alive
    // until fn has returned.
    const HostTarget target{helper, pc};
    Publisher out(&target);
    fn(out);
    EXPECT_TRUE(helper->ok());
    delete helper;
    // The pairs are copied into C++ strings before the local reference to the collection goes.
    Pairs pairs = cxstest::pcPairs(pc);
    env->DeleteLocalRef(pc);
    return pairs;
}

// Comparing whole vectors checks order, values and the absence of extra keys at once. The adapter
// index 2 becomes the suffix _A2.
TEST_F(PublishTest, AdapterKeysInOrder) {
    hba_AdapterAttributes a = sampleAdapter();
    Pairs got = publish(env, [&](Publisher &out) { populateAdapterAttributes(out, &a, 2, timerReadMicros()); });
    Pairs want = {{"A_MF_A2", "QLogic Corporation"},
                  {"A_SN_A2", "S123"},
                  {"A_MOD_A2", "QLA2340"},
                  {"A_DES_A2", "2 Gb PCI-X HBA"},
                  {"A_NWWN_A2", "200000E08B0A1B2C"},
                  {"A_NSN_A2", "node sym"},
                  {"A_HV_A2", "2.0"},
                  {"A_DV_A2", "8.00.02"},
                  {"A_ORV_A2", "1.43"},
                  {"A_FV_A2", "3.03.19"},
                  {"A_VS_A2", "1077"},
                  {"A_NOP_A2", "2"},
                  {"A_DN_A2", "qla2300"},
                  {"A_TIM_A2", "0.00E+00"}};  // the Linux timer reads nothing
    EXPECT_EQ(got, want);
}

TEST_F(PublishTest, AdapterLatencyAndEmptyTexts) {
    // Value initialisation zeroes the record, so its texts are empty and its WWN is all zeros.
    hba_AdapterAttributes a{};
    const struct {
        double micros;
        const char *text;
    } cases[] = {{1500.0, "1.50E-03"}, {0.0, "0.00E+00"}, {2500000.0, "2.50E+00"}, {1.0, "1.00E-06"}};
    // The latency comes in microseconds and is published in seconds with two decimals: 1500 /
    // 1000000 = 0.0015, written 1.50E-03.
    for (const auto &c : cases) {
        Pairs got = publish(env, [&](Publisher &out) {
            populateAdapterAttributes(out, &a, 0, c.micros);
        });
        // Fatal, because the indexes below would run past the end of a shorter vector.
        ASSERT_EQ(got.size(), 14u);
        EXPECT_EQ(got[13], std::make_pair(std::string("A_TIM_A0"), std::string(c.text)));
        EXPECT_EQ(got[0], std::make_pair(std::string("A_MF_A0"), std::string("")));
        // Empty input is shown in three ways: a text stays empty, a zero WWN becomes one space,
        // and a zero number is written as 0.
        EXPECT_EQ(got[4], std::make_pair(std::string("A_NWWN_A0"), std::string(" ")));  // all-zero WWN
        EXPECT_EQ(got[10], std::make_pair(std::string("A_VS_A0"), std::string("0")));
    }
    char text[32];
    formatLatencySeconds(text, sizeof text, 1500.0);
    EXPECT_STREQ(text, "1.50E-03");
    // Called without a latency, the formatter gives the same text as for 0.0.
    formatLatencySeconds(text, sizeof text);
    EXPECT_STREQ(text, "0.00E+00");
}

// Expected pairs of the sample port as port 0 of adapter 2. The blanks in the speed lists belong
// to the values: each speed has one before and one after it, and one more closes the list.
const Pairs kLocalPortA2P0 = {{"PA_NWWN_A2P0", "200000E08B0A1B2C"},
                              {"PA_PWWN_A2P0", "210000E08B0A1B2C"},
                              {"PA_PFCID_A2P0", "10200"},
                              {"PA_PT_A2P0", "NPORT"},
                              {"PA_PS_A2P0", "2"},
                              {"PA_SCOS_A2P0", "2, 3"},
                              {"PA_SN_A2P0", "port sym"},
                              {"PA_OSDN_A2P0", "/dev/fc0"},
                              {"PA_SFC4T_A2P0", "3, D"},
                              {"PA_AFC4T_A2P0", "3"},
                              {"PA_SSPD_A2P0", " 1Gbps  2Gbps  "},
                              {"PA_PSPD_A2P0", " 2Gbps  "},
                              {"PA_MFS_A2P0", "2048"},
                              {"PA_NODP_A2P0", "1"},
                              {"PA_FN_A2P0", "100000051E000001"},
                              {"PA_TIM_A2P0", "0.00E+00"}};

TEST_F(PublishTest, LocalPortKeysInOrder) {
    HBA_PORTATTRIBUTES p = samplePort();
    Pairs got =
        publish(env, [&](Publisher &out) { populateAdapterPortAttributes(out, &p, 2, 0); });
    EXPECT_EQ(got, kLocalPortA2P0);
}

// The suffix grows by DP and the discovered port's index, here DP10. There are 15 pairs, one fewer
// than for a local port.
TEST_F(PublishTest, DiscoveredPortKeysHaveNoOSDeviceName) {
    HBA_PORTATTRIBUTES p = samplePort();
    // Zero fields come out as blanks and not as 0: one space for the FC ID and the fabric name,
    // three for the frame size.
    p.PortFcId = 0;
    p.PortMaxFrameSize = 0;
    p.FabricName = HBA_WWN{};
    p.PortState = 3;
    // A type code without a name reads Unrecognized, while the state is published as its number.
    p.PortType = 0x1F;
    // The device name is filled so that the missing PA_OSDN key must come from the publishing
    // function and not from an empty field.
    SET_TEXT(p, OSDeviceName, "/dev/never");
    Pairs got = publish(env, [&](Publisher &out) {
        populateAdapterDiscoveredPortAttributes(out, &p, 2, 0, 10);
    });
    Pairs want = {{"PA_NWWN_A2P0DP10", "200000E08B0A1B2C"},
                  {"PA_PWWN_A2P0DP10", "210000E08B0A1B2C"},
                  {"PA_PFCID_A2P0DP10", " "},
                  {"PA_PT_A2P0DP10", "Unrecognized"},
                  {"PA_PS_A2P0DP10", "3"},
                  {"PA_SCOS_A2P0DP10", "2, 3"},
                  {"PA_SN_A2P0DP10", "port sym"},
                  {"PA_SFC4T_A2P0DP10", "3, D"},
                  {"PA_AFC4T_A2P0DP10", "3"},
                  {"PA_SSPD_A2P0DP10", " 1Gbps  2Gbps  "},
                  {"PA_PSPD_A2P0DP10", " 2Gbps  "},
                  {"PA_MFS_A2P0DP10", "   "},
                  {"PA_NODP_A2P0DP10", "1"},
                  {"PA_FN_A2P0DP10", " "},
                  {"PA_TIM_A2P0DP10", "0.00E+00"}};
    EXPECT_EQ(got, want);
}

// A local port always publishes PA_OSDN, an empty text included.
TEST_F(PublishTest, LocalPortEmptyOSDeviceName) {
    // An all-zero record still gives 16 pairs, so a key's position does not depend on the data.
    // Empty class and FC-4 lists are one space, an empty speed list is two.
    HBA_PORTATTRIBUTES p{};
    Pairs got =
        publish(env, [&](Publisher &out) { populateAdapterPortAttributes(out, &p, 0, 1); });
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[7], std::make_pair(std::string("PA_OSDN_A0P1"), std::string("")));
    EXPECT_EQ(got[3], std::make_pair(std::string("PA_PT_A0P1"), std::string("Unrecognized")));
    EXPECT_EQ(got[5], std::make_pair(std::string("PA_SCOS_A0P1"), std::string(" ")));
    EXPECT_EQ(got[8], std::make_pair(std::string("PA_SFC4T_A0P1"), std::string(" ")));
    EXPECT_EQ(got[10], std::make_pair(std::string("PA_SSPD_A0P1"), std::string("  ")));
}

// At level 7 the converted values carry their raw codes, and every pair is
// traced as it is sent.
TEST_F(PublishTest, RawValuesAndPairTraceAtLevel7) {
    HBA_PORTATTRIBUTES p = samplePort();
    Pairs got;
    std::string out = cxstest::captureStdout([&] {
        // The level is raised inside the capture, so the trace lines land in out, and is back at 0
        // before the checks run.
        process.dflag.store(7);
        got = publish(env, [&](Publisher &out) { populateAdapterPortAttributes(out, &p, 2, 0); });
        process.dflag.store(0);
    });
    ASSERT_EQ(got.size(), 16u);
    // The raw code follows the converted text in brackets. Codes of lists are bit masks: speed
    // code 3 is bits 1 and 2, giving 1Gbps and 2Gbps, and class code C is binary 1100, whose bits
    // 2 and 3 give "2, 3".
    EXPECT_EQ(got[3].second, "NPORT (5)");
    EXPECT_EQ(got[5].second, "2, 3 (C)");
    EXPECT_EQ(got[8].second, "3, D");  // FC-4 types carry no raw value
    EXPECT_EQ(got[10].second, " 1Gbps  2Gbps  (3)");
    EXPECT_EQ(got[11].second, " 2Gbps  (2)");
    // The state is already a number, so nothing is added to it.
    EXPECT_EQ(got[4].second, "2");
    // One unbroken substring also fixes the order: a WWN is announced by its own line just before
    // its pair is sent, whereas the FC ID and the port type show only the pair.
    EXPECT_NE(out.find("\tProcessing Local HBA Port's Node    WWN: 200000E08B0A1B2C\n"
                       "Sending Key: 'PA_NWWN_A2P0', Value: '200000E08B0A1B2C'\n"
                       "\tProcessing Local HBA Port           WWN: 210000E08B0A1B2C\n"
                       "Sending Key: 'PA_PWWN_A2P0', Value: '210000E08B0A1B2C'\n"
                       "Sending Key: 'PA_PFCID_A2P0', Value: '10200'\n"
                       "Sending Key: 'PA_PT_A2P0', Value: 'NPORT (5)'\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\tProcessing Local HBA Port's Fabric  WWN: 100000051E000001\n"
                       "Sending Key: 'PA_FN_A2P0', Value: '100000051E000001'\n"),
              std::string::npos)
        << out;
}

// Vendor texts that fill their field without a terminator are published up
// to the field's end (at most 255 characters, the value buffer), never with
// the bytes of the next field.
TEST_F(PublishTest, UnterminatedVendorTexts) {
    hba_AdapterAttributes a = sampleAdapter();
    // Each field gets its own letter, so bytes taken from another field would show up in the
    // value.
    memset(a.Manufacturer, 'M', sizeof a.Manufacturer);
    memset(a.SerialNumber, 'S', sizeof a.SerialNumber);
    memset(a.DriverName, 'N', sizeof a.DriverName);
    Pairs got = publish(env, [&](Publisher &out) { populateAdapterAttributes(out, &a, 0, timerReadMicros()); });
    ASSERT_EQ(got.size(), 14u);
    // A 64-byte field is published whole. The driver name is cut at 255 because the value buffer
    // keeps its last byte for the terminator.
    EXPECT_EQ(got[0].second, std::string(64, 'M'));
    EXPECT_EQ(got[1].second, std::string(64, 'S'));
    EXPECT_EQ(got[2].second, "QLA2340");
    EXPECT_EQ(got[12].second, std::string(255, 'N'));

    HBA_PORTATTRIBUTES p = samplePort();
    memset(p.PortSymbolicName, 'y', sizeof p.PortSymbolicName);
    memset(p.OSDeviceName, 'o', sizeof p.OSDeviceName);
    got = publish(env, [&](Publisher &out) { populateAdapterPortAttributes(out, &p, 0, 0); });
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[6].second, std::string(255, 'y'));
    EXPECT_EQ(got[7].second, std::string(255, 'o'));
}

// Once setPropertyValue has thrown, nothing more is sent: the exception
// stays pending for the host and no JNI call follows it.
TEST_F(PublishTest, HostThatThrowsStopsPublishing) {
    // The n-th call throws, so n calls are counted but only n - 1 pairs are kept. With 14 the last
    // adapter attribute throws, which leaves the port functions below as the ones that must stay
    // silent.
    const struct {
        int throwAfter;
        int calls;
    } cases[] = {{1, 1}, {3, 3}, {14, 14}};
    hba_AdapterAttributes a = sampleAdapter();
    HBA_PORTATTRIBUTES p = samplePort();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.throwAfter);
        jobject pc = cxstest::newPropertyCollection(c.throwAfter);
        // A helper that has seen an exception no longer reports ok, so each case needs a new one.
        JavaObjectHelper *helper = new JavaObjectHelper(env);
        ASSERT_TRUE(helper->ok());
        const HostTarget target{helper, pc};
        Publisher out(&target);
        populateAdapterAttributes(out, &a, 0, timerReadMicros());
        EXPECT_FALSE(helper->ok());
        EXPECT_TRUE(out.failed());
        // These calls reuse the failed publisher. If either sent a pair, the call count checked
        // below would exceed c.calls.
        populateAdapterPortAttributes(out, &p, 0, 0);
        populateAdapterDiscoveredPortAttributes(out, &p, 0, 0, 0);
        // The helper is deleted with the exception still pending, and the next check shows that
        // its destructor does not clear it.
        delete helper;
        EXPECT_TRUE(cxstest::exceptionPending());
        EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.RuntimeException");
        // Most JNI functions must not be called while an exception is pending, so it is cleared
        // before the collection is read back.
        cxstest::clearException();
        EXPECT_EQ(cxstest::pcCalls(pc), c.calls);
        EXPECT_EQ(cxstest::pcPairs(pc).size(), static_cast<size_t>(c.calls - 1));
        // The fixture's JNI warnings would show a call made after the throw that the call count
        // alone cannot see.
        EXPECT_EQ(cxstest::jniWarnings(), "");
        env->DeleteLocalRef(pc);
    }
}

// Covers both guards with one collection: valid records with no helper, then a valid helper with
// null records. A single count of 0 at the end proves that neither path reached the host.
TEST_F(PublishTest, NullHelperOrRecordPublishesNothing) {
    hba_AdapterAttributes a = sampleAdapter();
    HBA_PORTATTRIBUTES p = samplePort();
    jobject pc = cxstest::newPropertyCollection();
    const HostTarget noHelper{nullptr, pc};
    Publisher none(&noHelper);
    populateAdapterAttributes(none, &a, 0, timerReadMicros());
    populateAdapterPortAttributes(none, &p, 0, 0);
    populateAdapterDiscoveredPortAttributes(none, &p, 0, 0, 0);
    JavaObjectHelper *helper = new JavaObjectHelper(env);
    const HostTarget target{helper, pc};
    Publisher out(&target);
    populateAdapterAttributes(out, nullptr, 0, timerReadMicros());
    populateAdapterPortAttributes(out, nullptr, 0, 0);
    populateAdapterDiscoveredPortAttributes(out, nullptr, 0, 0, 0);
    delete helper;
    EXPECT_EQ(cxstest::pcCalls(pc), 0);
    env->DeleteLocalRef(pc);
}

}  // namespace
