// Leveled trace output, HBA status labels and failure reasons: the gate, the
// destination, and every text byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "snia_util_trace.h"
#include "test_support.h"

namespace {

// Checks the trace gate and the texts built on it by setting the process-wide dflag and comparing
// captured standard output with exact strings. dflag is shared state, so the fixture saves it
// before each test and restores it afterwards, which leaves tests free to change it. Most output
// goes through at(), which sets the level, runs a callable and returns what it printed. The label
// tests also set dflag directly, because StatusToStr changes its text with the level.
class Trace : public ::testing::Test {
protected:
    void SetUp() override { saved_ = process.dflag.load(); }
    void TearDown() override { process.dflag.store(saved_); }

    // What fn printed with dflag at `level`.
    static std::string at(int level, const std::function<void()> &fn) {
        // The level stays set after the return, so a later call in the same test runs at it unless
        // the test stores another.
        process.dflag.store(level);
        return cxstest::captureStdout(fn);
    }

private:
    int saved_ = 0;
};

TEST_F(Trace, PrintsWhenTheLevelIsAtMostDflag) {
    // The comparison must keep dflag signed and the level unsigned. As an unsigned char, -1 would
    // become 255 and let level 0 through; as a signed char, level 200 would become -56 and print
    // at dflag 0.
    const struct {
        int dflag;
        unsigned char level;
        bool printed;
    } cases[] = {
        {-1, 0, false}, {0, 0, true},   {0, 1, false},   {2, 2, true},     {2, 3, false},
        {8, 7, true},   {0, 200, false}, {199, 200, false}, {200, 200, true}, {255, 255, true},
        {-200, 200, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dflag) + " / " + std::to_string(c.level));
        const std::string expected = c.printed ? "<7 x\t>\n" : "";
        EXPECT_EQ(at(c.dflag, [&] { dpout(c.level, "<%d %s\t>\n", 7, "x"); }), expected);
        EXPECT_EQ(at(c.dflag, [&] { dperr(c.level, "<%d %s\t>\n", 7, "x"); }), expected);
    }
}

TEST_F(Trace, BothGoToStandardOutputInOrderWithNothingAdded) {
    // At dflag 3 only the level-4 text is dropped. The other four join without prefix or
    // separator, so the sole newline is the one passed with "c".
    std::string out = at(3, [] {
        dpout(1, "a");
        dperr(2, "b%s", "%s%n");  // an outside text goes as an argument, printed as is
        dpout(4, "hidden");
        dpout(3, "c\n");
        dperr(0, "d");
    });
    EXPECT_EQ(out, "ab%s%nc\nd");
}

TEST_F(Trace, StatusLabels) {
    const struct {
        unsigned int status;
        const char *label;
    } cases[] = {
        {0, "SUCCESS"},       {1, "ERROR"},         {2, "NOT SUPPORTED"},
        {3, "INVALID HANDLE"}, {4, "BAD ARG"},      {5, "ILLEGAL WWN"},
        {6, "ILLEGAL INDEX"}, {7, "BUFFER TOO SMALL"}, {8, "UNRECOGNIZED HBA STATUS"},
        {12, "UNRECOGNIZED HBA STATUS"}, {255, "UNRECOGNIZED HBA STATUS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Below level 7 the label stands alone. The level is read when the label is made, so it
        // has to be stored before the call.
        for (int level : {-1, 0, 6}) {
            process.dflag.store(level);
            EXPECT_STREQ(StatusToStr(c.status), c.label);
        }
        // From level 7 on the number follows the label, so status 3 gives "INVALID HANDLE (3)".
        // This also tells apart the unrecognized values, which share one label.
        const std::string raw = std::string(c.label) + " (" + std::to_string(c.status) + ")";
        for (int level : {7, 9}) {
            process.dflag.store(level);
            EXPECT_EQ(std::string(StatusToStr(c.status)), raw);
        }
    }
}

TEST_F(Trace, StatusLabelLivesInOneBuffer) {
    process.dflag.store(0);
    // The second call overwrites the text behind the first pointer, so a caller that needs a label
    // later must copy it.
    const char *first = StatusToStr(0);
    const char *second = StatusToStr(3);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "INVALID HANDLE");
    // Used twice in one trace call, both show the later label.
    std::string out = at(2, [] { dpout(2, "%s/%s\n", StatusToStr(1), StatusToStr(6)); });
    // C++ leaves the order of evaluating arguments open, so either call may write the buffer last.
    EXPECT_TRUE(out == "ILLEGAL INDEX/ILLEGAL INDEX\n" || out == "ERROR/ERROR\n") << out;
}

TEST_F(Trace, StatusLineOnlyAtItsLevel) {
    const struct {
        int dflag;
        unsigned char level;
        unsigned int status;
        const char *line;
    } cases[] = {
        {1, 2, 0, ""},           {2, 2, 0, "[SUCCESS]\n"}, {6, 2, 3, "[INVALID HANDLE]\n"},
        {7, 2, 1, "[ERROR (1)]\n"}, {5, 6, 0, ""},          {6, 6, 9, "[UNRECOGNIZED HBA STATUS]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dflag) + " / " + std::to_string(c.level));
        process.dflag.store(0);
        // Plants a known label in the shared buffer. Level 0 was stored first so that it reads
        // "BAD ARG" without a number.
        const char *buffer = StatusToStr(4);
        EXPECT_EQ(at(c.dflag, [&] { traceStatus(c.level, c.status); }), c.line);
        // Below its level the label is not even formatted: the buffer keeps
        // the label it had.
        if (c.line[0] == '\0') {
            EXPECT_STREQ(buffer, "BAD ARG");
        }
    }
}

TEST_F(Trace, ReasonsForFailedCalls) {
    HBA_WWN wwn{};
    const unsigned char bytes[8] = {0x50, 0x06, 0x04, 0x84, 0x3E, 0x4F, 0x1A, 0x2B};
    for (int i = 0; i < 8; ++i) wwn.wwn[i] = bytes[i];
    const std::string wwnLine = "\tProcessing HBA Error Status for     WWN: 500604843E4F1A2B\n";
    // Indexed by status. Success has an empty entry because it gives no reason line.
    const char *reasons[] = {"",
                             "\tHBA_SendScsiInquiry(): HBA Error.\n",
                             "\tHBA_SendScsiInquiry(): Function not supported.\n",
                             "\tHBA_SendScsiInquiry(): Invalid handle.\n",
                             "\tHBA_SendScsiInquiry(): Bad argument.\n",
                             "\tHBA_SendScsiInquiry(): WWN not recognized.\n",
                             "\tHBA_SendScsiInquiry(): Index not recognized.\n",
                             "\tHBA_SendScsiInquiry(): Larger buffer required.\n"};
    for (HBA_UINT32 status : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(status);
        // Statuses above 7 have no entry, so the bound keeps 8, 12 and 0xFFFFFFFF from indexing
        // past the array; for them only the WWN line is expected.
        const std::string reason = status <= 7 ? reasons[status] : "";
        EXPECT_EQ(at(2, [&] { printReason("HBA_SendScsiInquiry()", status, &wwn); }), wwnLine + reason);
        // A null WWN drops just its own line, and the reason is still printed.
        EXPECT_EQ(at(2, [&] { printReason("HBA_SendScsiInquiry()", status, nullptr); }), reason);
        EXPECT_EQ(at(1, [&] { printReason("HBA_SendScsiInquiry()", status, &wwn); }), "");
    }
    const std::string nullName = "NULL Pointer Exception in printReason() of cxsniahba!  Returning.\n";
    // The name is checked before anything is printed: even with a WWN given, no WWN line appears.
    EXPECT_EQ(at(2, [&] { printReason(nullptr, 1, &wwn); }), nullName);
    EXPECT_EQ(at(1, [&] { printReason(nullptr, 1, &wwn); }), "");
    // The name is an argument, never a format.
    EXPECT_EQ(at(2, [&] { printReason("%s%n", 4, nullptr); }), "\t%s%n: Bad argument.\n");
}

}  // namespace
