// Xvfb for the whole run, and a session bus of this test program's own, made before the
// application connects to any: on it no tray host and no Secret Service run unless a test
// starts one.
#include "support/XvfbTestMain.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A session bus that starts no service on demand: the machine's own services (a keyring, a
// tray host) stay away unless a test starts them.
constexpr char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        char config[] = "/tmp/parloo-test-bus-XXXXXX";
        const int configFd = mkstemp(config);
        if (configFd < 0)
            return;
        close(configFd);
        m_config = config;
        std::ofstream(m_config) << kBusConfig;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string print = "--print-address=" + std::to_string(fds[1]);
            const std::string configFile = "--config-file=" + m_config;
            execlp("dbus-daemon", "dbus-daemon", configFile.c_str(), "--nofork", "--nopidfile",
                   print.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char c;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            m_address += c;
        close(fds[0]);
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_config.empty())
            unlink(m_config.c_str());
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    const std::string &address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_config;
};

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return parloo::test::RunTestsOnXvfb(argc, argv,
                                                {"test_ui_desktop", "1280x1024x24", {}});
    const PrivateSessionBus bus;
    if (bus.address().empty()) {
        std::fprintf(stderr,
                     "test_ui_desktop: cannot start dbus-daemon (./dev setup installs it)\n");
        return 1;
    }
    // No desktop is named: the program finds out what this display offers by itself.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DESKTOP_SESSION");
    return parloo::test::RunTestsOnXvfb(
        argc, argv,
        {"test_ui_desktop", "1280x1024x24", {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}});
}
