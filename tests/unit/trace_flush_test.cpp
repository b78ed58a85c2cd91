// The trace reaches a file on standard output line by line, not when the
// process ends: a host's standard output is usually a file, which C stdio
// buffers fully.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "gs3.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

// Standard output fully buffered into a file, as C stdio makes it for a
// file; read() shows what has reached the file so far.
class BufferedStdout {
public:
    BufferedStdout() : path_(cxstest::makeTempDir("trace-flush") + "/stdout.txt") {
        fflush(stdout);
        setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        saved_ = dup(1);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        dup2(fd, 1);
        close(fd);
    }
    ~BufferedStdout() {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    std::string read() const { return cxstest::readFile(path_); }

private:
    std::string path_;
    int saved_ = -1;
};

TEST(TraceFlush, AFinishedLineIsInTheFileAtOnceAPartIsNot) {
    std::string part, line, unchanged;
    {
        BufferedStdout out;
        process.dflag.store(2);
        dpout(2, "\n** %s ...", "HBA_GetAdapterName()");
        part = out.read();
        dperr(2, "[%s]\n", "SUCCESS");
        line = out.read();
        dpout(3, "not traced at level 2\n");
        unchanged = out.read();
        process.dflag.store(0);
    }
    EXPECT_EQ(part, "");
    EXPECT_EQ(line, "\n** HBA_GetAdapterName() ...[SUCCESS]\n");
    EXPECT_EQ(unchanged, line);
}

// A line whose line end is in an argument is finished too; one whose
// argument ends without a line end is not.
TEST(TraceFlush, ALineEndFromAnArgumentFinishesTheLine) {
    struct Case {
        const char *what;
        std::function<void()> write;
        const char *inFile;
    };
    const Case kCases[] = {
        {"dpout %s", [] { dpout(2, "%s", "\tValid Inband Option Form is: 'KEY=<value>'\n"); },
         "\tValid Inband Option Form is: 'KEY=<value>'\n"},
        {"dperr %s", [] { dperr(2, "%s", "This system does not support timer functions.\n"); },
         "This system does not support timer functions.\n"},
        {"argument without line end", [] { dpout(2, "%s", "part of a line"); }, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        std::string seen;
        {
            BufferedStdout out;
            process.dflag.store(2);
            c.write();
            seen = out.read();
            process.dflag.store(0);
        }
        EXPECT_EQ(seen, c.inFile);
    }
}

// The CT dump prints without the trace gate; each of its lines is finished.
TEST(TraceFlush, EveryLineOfTheCtDumpIsInTheFileAtOnce) {
    ct_iu_fields ct{};
    ct.gstype = 0xFA;
    std::string seen;
    {
        BufferedStdout out;
        dumpCT(&ct);
        seen = out.read();
    }
    EXPECT_EQ(seen.rfind("revision= 0\n", 0), 0u) << seen;
    EXPECT_NE(seen.find("gstype= fa\n"), std::string::npos);
    ASSERT_GE(seen.size(), 15u);
    EXPECT_EQ(seen.substr(seen.size() - 15), "payload[29]= 0\n");
}

}  // namespace
