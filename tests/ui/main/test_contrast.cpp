// The text colours the program chooses against the backgrounds they are drawn on: each pair
// reaches the contrast of 4.5:1 that readable text needs.
#include "ui/common/WindowLook.h"

#include <gtest/gtest.h>

namespace parloo {
namespace {

TEST(Contrast, MeasuresAsTheGuidelinesDo)
{
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);  // either order
    // The pairs that were too faint: the old Offline caption and grey recommendation links.
    EXPECT_NEAR(ContrastRatio(QColor(0x6F, 0x87, 0xA0), Qt::white), 3.7, 0.05);
    EXPECT_NEAR(ContrastRatio(QColor(0x80, 0x80, 0x80), kLightYellow), 3.7, 0.05);
}

TEST(Contrast, ChosenTextColoursAreReadable)
{
    const struct {
        const char *what;
        QColor text, background;
    } pairs[] = {
        {"group caption in the tree", kGroupCaptionText, Qt::white},
        {"offline caption, offline buddies hidden", kDimText, Qt::white},
        {"switched-off recommendation link", kDimText, kLightYellow},
        {"offline notice", kDimText, kLightYellow},
        {"switched-off conversation link", kDimText, kSkyBlue},
        {"recommendation link", QColor(Qt::darkBlue), kLightYellow},  // navy
        {"sign-out link", QColor(Qt::blue), kSkyBlue},
        {"online notice", QColor(Qt::blue), kLightYellow},
    };
    for (const auto &p : pairs)
        EXPECT_GE(ContrastRatio(p.text, p.background), 4.5) << p.what;
}

}  // namespace
}  // namespace parloo
