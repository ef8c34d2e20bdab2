#pragma once
// A program a test starts (a proxy server, for instance) and ends by its own process id when
// the test is done. Its standard output and error go to a file.
#include <chrono>
#include <string>
#include <vector>

namespace parloo::test {

// Full path of a program found in PATH or the usual sbin folders; empty when absent.
std::string FindProgram(const std::string &name);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // argv[0] is the program's full path.
    bool start(const std::vector<std::string> &argv, const std::string &outputFile);
    bool running();
    // SIGTERM, then SIGKILL when it has not ended within the deadline.
    void stop(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    int pid() const { return m_pid; }

private:
    int m_pid = -1;
};

// The whole text of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string &path);
// Waits until the file's text contains needle; false at the deadline.
bool WaitForFileText(const std::string &path, const std::string &needle,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace parloo::test
