/*
 * Runs a Java host program in a child process and brings back its output, exit code and results,
 * so that a library is exercised outside the test process. runHostDriver writes the script into a
 * temporary directory, spawns java with its streams sent to files there, polls until it ends or
 * the time is up, and then reads the files. jniWarningsIn is a separate filter for such captured
 * text.
 */
#include "host_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "test_support.h"

extern char **environ;

namespace cxstest {

namespace {

// A final newline adds no empty line: "a\nb\n" gives two entries and an empty text none.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The environment of the java process: ours, and in a sanitizer build the
// sanitizer runtimes preloaded ahead of everything else, which a java
// process needs to load the sanitized library at all.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    std::string preload;
#ifdef CXS_JAVA_PRELOAD
    preload = CXS_JAVA_PRELOAD;
#endif
    for (char **e = environ; *e != nullptr; ++e) {
        // An inherited preload list is joined behind the build's own and its entry dropped, so the
        // child sees one variable: X and an inherited Y become X:Y.
        if (!preload.empty() && strncmp(*e, "LD_PRELOAD=", 11) == 0) {
            preload += std::string(":") + (*e + 11);
            continue;
        }
        env.push_back(*e);
    }
    if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
    return env;
}

}  // namespace

std::string jniWarningsIn(const std::string &text) {
    static const char *const kMarks[] = {
        "WARNING in native method", "WARNING: JNI", "FATAL ERROR in native method", "Warning: SIG", "JNI call made",
    };
    std::string out;
    for (const std::string &line : lines(text)) {
        // The break keeps a line that matches several marks from being reported twice.
        for (const char *mark : kMarks) {
            if (line.find(mark) != std::string::npos) {
                out += line + "\n";
                break;
            }
        }
    }
    return out;
}

HostRun runHostDriver(const std::string &library, const std::vector<std::string> &script, int timeoutSeconds) {
    HostRun run;
    std::string dir = makeTempDir("hostdriver");
    std::string scriptPath = dir + "/script.txt";
    std::string resultsPath = dir + "/results.txt";
    std::string outPath = dir + "/stdout.txt";
    std::string errPath = dir + "/stderr.txt";
    std::string text;
    for (const std::string &line : script) text += line + "\n";
    writeFile(scriptPath, text);

    // The -Xcheck:jni option makes the JVM print the warnings that jniWarningsIn looks for.
    std::vector<std::string> args = {CXS_JAVA_EXECUTABLE, "-Xcheck:jni", "-cp", CXS_JVM_CLASSES,
                                     "com.corvexa.test.HostDriver", library, scriptPath, resultsPath};
    std::vector<char *> argv;
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    std::vector<std::string> envStrings = childEnvironment();
    std::vector<char *> envp;
    for (std::string &e : envStrings) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files cannot fill up like a pipe, so the child never blocks on output while this process
    // only polls.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn does not search PATH and returns the error number itself.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.err = "posix_spawn failed: " + std::to_string(rc);
        return run;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) {
            status = -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child. It did not exit normally, so exitCode keeps its initial
            // value.
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    // Also reached after a timeout, so partial output is returned.
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    run.results = lines(readFile(resultsPath));
    return run;
}

}  // namespace cxstest
