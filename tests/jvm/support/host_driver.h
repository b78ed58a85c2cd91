// Runs the host driver (com.corvexa.test.HostDriver) in a separate
// `java -Xcheck:jni` process against a copy of the library, for end-to-end
// tests. The driver's commands and result lines are described in
// tests/jvm/java/com/corvexa/test/HostDriver.java.
#ifndef CXS_HOST_DRIVER_H
#define CXS_HOST_DRIVER_H

#include <string>
#include <vector>

namespace cxstest {

struct HostRun {
    int exitCode = -1;                 // the java process's exit status; -1 killed or not started
    bool timedOut = false;             // killed after the timeout
    std::string out;                   // its stdout: the library's trace and the JVM's own warnings
    std::string err;                   // its stderr
    std::vector<std::string> results;  // the lines of the results file
};

// Writes script (one command a line) to a fresh folder below test-tmp and
// runs the driver on library. The process is killed after timeoutSeconds.
HostRun runHostDriver(const std::string &library, const std::vector<std::string> &script,
                      int timeoutSeconds = 120);

// The lines of text in which the JVM reports JNI misuse ("" when none).
std::string jniWarningsIn(const std::string &text);

}  // namespace cxstest

#endif
