// The rig fabric's fault rules: their text form, which requests they act
// on, and the answers they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fab_fault.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The braces zero the rule set before any parse, so the destructor has a defined state to free
// even when a parse fails or an ASSERT returns early.
struct Rules {
    fab_faults f{};
    ~Rules() { fab_faults_free(&f); }
};

// Builds a bare 16-byte CT header with no payload. Byte 0 is the revision, bytes 4 and 5 hold the
// type and subtype, and bytes 8 and 9 the command with its high byte first: 0x0201 becomes 02 01.
Bytes request(unsigned gstype, unsigned subtype, unsigned command) {
    return {1, 0, 0, 0, static_cast<unsigned char>(gstype), static_cast<unsigned char>(subtype), 0, 0,
            static_cast<unsigned char>(command >> 8), static_cast<unsigned char>(command), 0, 0, 0, 0, 0, 0};
}

std::string text(const fab_fault &r) {
    char t[80];
    fab_fault_text(&r, t, sizeof t);
    return t;
}

TEST(FabricFaults, RulesReadBackInTheirOwnForm) {
    // Hex digits in either case, runs of spaces, a trailing comment and a blank line all have to
    // be accepted. Only six of the eight lines are rules.
    const char *file =
        "# faults for the zone server\n"
        "fa:03:0201 reject 09 1A\n"
        "FA:03:0115   delay 2500 times 1\n"
        "fa:*:* drop skip 2\n"
        "*:*:0101 foreign 80 02\n"
        "fa:01:0114 short 12 skip 1 times 2  # then right again\n"
        "\n"
        "fa:03:0115 long 64\n";
    Rules r;
    char err[160] = "";
    ASSERT_EQ(0, fab_faults_parse(file, &r.f, err, sizeof err)) << err;
    ASSERT_EQ(6u, r.f.n);
    // The text form is normalised to lower case and single spaces, and it leaves out skip and
    // times. That is why those two are checked through the fields below.
    const char *expected[] = {"fa:03:0201 reject 09 1a", "fa:03:0115 delay 2500", "fa:*:* drop",
                              "*:*:0101 foreign 80 02",  "fa:01:0114 short 12",   "fa:03:0115 long 64"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(expected[i], text(r.f.rules[i]));
    EXPECT_EQ(1, r.f.rules[1].times);
    EXPECT_EQ(2, r.f.rules[2].skip);
    // A rule without a times clause holds -1, which sets no limit on how often it acts.
    EXPECT_EQ(-1, r.f.rules[2].times);
    EXPECT_EQ(1, r.f.rules[4].skip);
    EXPECT_EQ(2, r.f.rules[4].times);
}

TEST(FabricFaults, BadLinesAreNamed) {
    // The arguments of reject are hex, so 100 means 0x100 and no longer fits a byte. The numbers
    // of delay must be plain digits to their end, which rules out both -5 and 5x.
    const struct {
        const char *line, *error;
    } cases[] = {
        {"fa:03 drop", "line 1: want TT:SS:CCCC ACTION"},
        {"fa:03:0115", "line 1: want TT:SS:CCCC ACTION"},
        {"fa:03:10115 drop", "line 1: bad match (hex fields or *)"},
        {"fa:3g:0115 drop", "line 1: bad match (hex fields or *)"},
        {"fa:03:0115 explode", "line 1: unknown action 'explode'"},
        {"fa:03:0115 reject 09", "line 1: reject wants 2 hex byte argument(s)"},
        {"fa:03:0115 reject 09 100", "line 1: reject wants 2 hex byte argument(s)"},
        {"fa:03:0115 delay -5", "line 1: delay wants 1 number argument(s)"},
        {"fa:03:0115 delay 5x", "line 1: delay wants 1 number argument(s)"},
        {"fa:03:0115 drop twice", "line 1: after the action only 'skip N' and 'times N'"},
        {"fa:03:0115 drop times", "line 1: after the action only 'skip N' and 'times N'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Rules r;
        char err[160] = "";
        std::string file = std::string(c.line) + "\n";
        EXPECT_EQ(-1, fab_faults_parse(file.c_str(), &r.f, err, sizeof err));
        EXPECT_STREQ(c.error, err);
        EXPECT_EQ(0u, r.f.n);
    }
    Rules r;
    char err[160] = "";
    // The blank line counts towards the line number, and a good first rule does not save the file.
    EXPECT_EQ(-1, fab_faults_parse("fa:03:0115 drop\n\nfa:03:0115 drop twice\n", &r.f, err, sizeof err));
    EXPECT_STREQ("line 3: after the action only 'skip N' and 'times N'", err);
}

TEST(FabricFaults, TheFirstRuleWithTurnsLeftActs) {
    Rules r;
    char err[160] = "";
    ASSERT_EQ(0, fab_faults_parse("fa:03:0201 reject 09 16 skip 1 times 2\nfa:03:* drop\n", &r.f, err, sizeof err));
    Bytes activate = request(0xFA, 3, 0x0201), read = request(0xFA, 3, 0x0115), gfn = request(0xFA, 1, 0x0114);
    // activation: dropped (skipped by rule 1), rejected twice, then dropped
    const fab_fault_kind expected[] = {FAB_FAULT_DROP, FAB_FAULT_REJECT, FAB_FAULT_REJECT, FAB_FAULT_DROP};
    for (fab_fault_kind k : expected) {
        // Matching uses up the rule's skip and times counters, so the same request gets a
        // different rule from call to call. An extra call here would shift every later
        // expectation.
        const fab_fault *rule = fab_faults_match(&r.f, activate.data(), activate.size());
        ASSERT_NE(nullptr, rule);
        EXPECT_EQ(k, rule->kind);
    }
    // Only the drop rule fits this command, through its wildcard, and it has no limit to run out
    // of.
    ASSERT_NE(nullptr, fab_faults_match(&r.f, read.data(), read.size()));
    EXPECT_EQ(nullptr, fab_faults_match(&r.f, gfn.data(), gfn.size()));
    // One byte short of the 16-byte header matches nothing, although the drop rule took the full
    // request just above.
    EXPECT_EQ(nullptr, fab_faults_match(&r.f, read.data(), 15));
}

TEST(FabricFaults, FaultyAnswers) {
    // An accept of 0115 with a 12-byte payload, in a 64-byte buffer.
    Bytes req = request(0xFA, 3, 0x0115);
    req[1] = 0x12;  // IN_ID, kept by a reject
    // 16 header bytes and 12 of payload make 28, the length that the short and long cases start
    // from.
    Bytes good = cxstest::fromHex("01120000fa0300008002000000000000" "030000007a73310000000000");
    // A reject is built from the request's first eight bytes, with 8001 as command and the two
    // arguments in bytes 13 and 14. Foreign overwrites only bytes 4 and 5. Short never lengthens
    // an answer: 100 leaves all 28 bytes. Long appends zeros, so 6 gives 34 bytes.
    const struct {
        const char *rule, *answer;
    } cases[] = {
        {"fa:03:0115 reject 09 16", "01120000fa030000800100000009" "1600"},
        {"fa:03:0115 foreign 80 02", "0112000080020000800200000000000003000000" "7a73310000000000"},
        {"fa:03:0115 short 10", "01120000fa0300008002"},
        {"fa:03:0115 short 100", "01120000fa030000800200000000000003000000" "7a73310000000000"},
        {"fa:03:0115 long 6", "01120000fa030000800200000000000003000000" "7a73310000000000" "000000000000"},
        {"fa:03:0115 long 1000", nullptr},  // as far as the buffer goes
        {"fa:03:0115 delay 10", "01120000fa030000800200000000000003000000" "7a73310000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        Rules r;
        char err[160] = "";
        ASSERT_EQ(0, fab_faults_parse(c.rule, &r.f, err, sizeof err)) << err;
        Bytes rsp(good);
        // The filler differs from zero, so the zeros expected after a long answer must have been
        // written by the call.
        rsp.resize(64, 0xEE);
        size_t n = fab_fault_answer(&r.f.rules[0], req.data(), req.size(), rsp.data(), good.size(), rsp.size());
        if (c.answer) {
            EXPECT_EQ(c.answer, cxstest::toHex(rsp.data(), n));
        } else {
            EXPECT_EQ(64u, n);
            // 64 bytes of room less the 28 of the answer leave 36 to be zeroed.
            EXPECT_EQ(Bytes(36, 0), Bytes(rsp.begin() + 28, rsp.end()));
        }
    }
}

}  // namespace
