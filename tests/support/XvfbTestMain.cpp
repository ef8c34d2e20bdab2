/*
 * Starts Xvfb on a display it picks itself and reads that display back through a pipe, points Qt's
 * xcb plug-in at it, then runs every test under one QApplication. The Xvfb object kills and reaps
 * the server when RunTestsOnXvfb returns. Listing the tests skips the server and runs offscreen.
 */
#include "support/XvfbTestMain.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace parloo::test {

namespace {

// Xvfb on a free display that it picks itself and writes back through a pipe.
class Xvfb {
public:
    explicit Xvfb(const std::string &screen)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        // The child keeps only the write end and hands its number to -displayfd; _exit(127) stops
        // a failed exec from running the parent's code.
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        // With the parent's write end closed, read hits end-of-file once Xvfb exits or never
        // starts, so display() comes back empty instead of blocking.
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        char c;
        // For example "99\n" gives display ":99".
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            m_number += c;
        close(fds[0]);
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    // ":N", or empty when the server did not start.
    std::string display() const { return m_number.empty() ? std::string() : ":" + m_number; }

private:
    pid_t m_pid = -1;
    std::string m_number;
};

int runTests(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace

int RunTestsOnXvfb(int argc, char **argv, const XvfbRun &run)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return runTests(argc, argv);
    }
    const Xvfb xvfb(run.screen);
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "%s: cannot start Xvfb (./dev setup installs it)\n",
                     run.program.c_str());
        return 1;
    }
    // Set before runTests makes the QApplication, so the xcb plug-in connects to this display;
    // run.environment comes after and can override these.
    qputenv("DISPLAY", xvfb.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    for (const auto &[name, value] : run.environment)
        qputenv(name.c_str(), value.c_str());
    return runTests(argc, argv);
}

}  // namespace parloo::test
