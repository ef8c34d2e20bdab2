// The system-wide hotkeys on a real X server: Xvfb, started here for the whole run.
// Test discovery only lists the tests and needs no server.
#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_xvfb = 0;

// Starts Xvfb on a free display; returns its number, or an empty string.
std::string startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    g_xvfb = fork();
    if (g_xvfb == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    return display;
}

}  // namespace

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const std::string display = startXvfb();
        if (display.empty()) {
            std::fputs("test_ui_hotkeys: cannot start Xvfb (./dev setup installs it)\n", stderr);
            return 1;
        }
        qputenv("DISPLAY", (":" + display).c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
    }
    return rc;
}
