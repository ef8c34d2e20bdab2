// The program on Wayland: a headless Weston with a runtime folder of its own, started here for
// the whole run, and Qt's Wayland plug-in (no X server to fall back to). Test discovery only
// lists the tests and needs no compositor.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_weston = 0;

bool startWeston(const QString &runtimeDir)
{
    g_weston = fork();
    if (g_weston == 0) {
        // The compositor's own log is no part of the test's output.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("weston", "weston", "--backend=headless-backend.so", "--socket=parloo-test",
               "--idle-time=0", "--no-config", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The socket appears once the compositor listens.
    for (int i = 0; i < 200; ++i) {
        if (QFileInfo::exists(runtimeDir + QStringLiteral("/parloo-test")))
            return true;
        int status;
        if (waitpid(g_weston, &status, WNOHANG) == g_weston) {
            g_weston = 0;
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    char runtimeDir[] = "/tmp/parloo-wayland-XXXXXX";
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        if (!mkdtemp(runtimeDir)) {
            std::perror("mkdtemp");
            return 1;
        }
        qputenv("XDG_RUNTIME_DIR", runtimeDir);
        if (!startWeston(QString::fromLocal8Bit(runtimeDir))) {
            std::fputs("test_ui_wayland: cannot start weston (./dev setup installs it)\n", stderr);
            return 1;
        }
        qunsetenv("DISPLAY");
        qputenv("WAYLAND_DISPLAY", "parloo-test");
        qputenv("QT_QPA_PLATFORM", "wayland");
    }
    int rc;
    {
        QApplication app(argc, argv);
        QGuiApplication::setDesktopFileName(QStringLiteral("parloo"));
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (g_weston > 0) {
        kill(g_weston, SIGTERM);
        waitpid(g_weston, nullptr, 0);
    }
    if (!listing)
        QDir(QString::fromLocal8Bit(runtimeDir)).removeRecursively();
    return rc;
}
