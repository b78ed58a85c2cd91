// The trace reaches a file on standard output line by line, not when the
// process ends: a host's standard output is usually a file, which C stdio
// buffers fully.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "snia_util.h"
#include "test_support.h"

namespace {

TEST(TraceFlush, AFinishedLineIsInTheFileAtOnceAPartIsNot) {
    const std::string path = cxstest::makeTempDir("trace-flush") + "/stdout.txt";
    fflush(stdout);
    // Fully buffered, as C stdio makes standard output when it is a file.
    setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    const int saved = dup(1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    close(fd);

    dflag.store(2);
    dpout(2, "\n** %s ...", "HBA_GetAdapterName()");
    const std::string part = cxstest::readFile(path);
    dperr(2, "[%s]\n", "SUCCESS");
    const std::string line = cxstest::readFile(path);
    dpout(3, "not traced at level 2\n");
    const std::string unchanged = cxstest::readFile(path);
    dflag.store(0);

    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(part, "");
    EXPECT_EQ(line, "\n** HBA_GetAdapterName() ...[SUCCESS]\n");
    EXPECT_EQ(unchanged, line);
}

}  // namespace
