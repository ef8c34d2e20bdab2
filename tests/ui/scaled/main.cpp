// The windows at PARLOO_TEST_SCALE times their size on a real X server: Xvfb, started for the
// whole run, on a screen of 1280 x 800 at that scale.
#include "support/XvfbTestMain.h"

#include <string>

int main(int argc, char **argv)
{
    const int scale = PARLOO_TEST_SCALE;
    const std::string screen =
        std::to_string(1280 * scale) + "x" + std::to_string(800 * scale) + "x24";
    return parloo::test::RunTestsOnXvfb(argc, argv,
                                        {scale == 1 ? "test_ui_scaled_1x" : "test_ui_scaled",
                                         screen,
                                         {{"QT_SCALE_FACTOR", std::to_string(scale)}}});
}
