/*
 * Starts a program with posix_spawn, with its standard output and error appended to one file and
 * its input read from /dev/null, keeps its process id, and ends it with SIGTERM and then SIGKILL.
 * running() and stop() both reap the child with waitpid and reset the id to -1, so the
 * destructor's stop() does nothing once the child has been reaped. FindProgram, ReadTextFile and
 * WaitForFileText let a test locate a program and watch the file the child writes to, looking
 * again every 20 ms.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char **environ;

namespace parloo::test {

namespace {

// A pause between two looks at something outside the process (a file, a child's state).
void pauseBriefly()
{
    // A condition variable that nobody notifies, so the wait always runs its full 20 ms and works
    // as a sleep.
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> g(m);
    cv.wait_for(g, std::chrono::milliseconds(20));
}

}  // namespace

std::string FindProgram(const std::string &name)
{
    // PATH is searched before these fixed folders, so a folder listed in both is tried twice.
    std::string path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    if (const char *env = std::getenv("PATH"))
        path = std::string(env) + ":" + path;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // Empty entries, as from "::" or a trailing colon, are skipped rather than read as the
        // current folder.
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        // The first executable candidate wins: with PATH "/opt/x" and name "prog", /opt/x/prog is
        // tried before /usr/local/sbin/prog.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string> &argv, const std::string &outputFile)
{
    if (argv.empty())
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opening fd 1 before the dup2 on the next line matters, because fd 2 becomes a copy of an fd
    // that must already be open; both streams then share one append position in the file.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH lookup, so argv[0] must be a full path; rc is an error number, and
    // pid is set only on success.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    m_pid = pid;
    return true;
}

bool ChildProcess::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // waitpid returns the pid once the child has ended and been reaped, and 0 while it still runs;
    // an error (-1) is also read as running.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop(std::chrono::milliseconds deadline)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // The child is polled every 20 ms until the deadline; after that SIGKILL, which cannot be
    // caught, makes the blocking waitpid return.
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        pauseBriefly();
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string ReadTextFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WaitForFileText(const std::string &path, const std::string &needle,
                     std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // The whole file is read again on every round, so text written before the wait began also
        // counts.
        if (ReadTextFile(path).find(needle) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        pauseBriefly();
    }
}

}  // namespace parloo::test
