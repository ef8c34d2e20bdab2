#pragma once
// The main() of a test program whose tests need a real X server: Xvfb on a free display,
// started for the whole run and ended after it, and Qt's xcb plug-in on it. Test discovery
// (--gtest_list_tests) only lists the tests and needs no server: it runs offscreen.
#include <string>
#include <utility>
#include <vector>

namespace parloo::test {

struct XvfbRun {
    std::string program;  // named in the message when Xvfb cannot start
    std::string screen;  // Xvfb's "-screen 0" geometry and depth, e.g. "1280x1024x24"
    // Set besides DISPLAY and QT_QPA_PLATFORM when the server runs (QT_SCALE_FACTOR, ...).
    std::vector<std::pair<std::string, std::string>> environment;
};

// Starts Xvfb unless the tests are only listed, makes the QApplication, runs every test and
// ends the server; returns the tests' result (1 when Xvfb cannot start).
int RunTestsOnXvfb(int argc, char **argv, const XvfbRun &run);

}  // namespace parloo::test
