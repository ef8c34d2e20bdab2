// The system-wide hotkeys on a real X server: Xvfb, started for the whole run.
#include "support/XvfbTestMain.h"

int main(int argc, char **argv)
{
    return parloo::test::RunTestsOnXvfb(argc, argv, {"test_ui_hotkeys", "1280x1024x24", {}});
}
