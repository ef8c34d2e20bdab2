// The windows at twice the scale on a real X server: Xvfb, started for the whole run.
#include "support/XvfbTestMain.h"

int main(int argc, char **argv)
{
    return parloo::test::RunTestsOnXvfb(
        argc, argv, {"test_ui_scaled", "2560x1600x24", {{"QT_SCALE_FACTOR", "2"}}});
}
