/*
 * Checks that FitToScreen caps a wanted rectangle at the screen's size, raises it to a least size
 * and shifts it until its top left corner is on the screen.
 */
#include <gtest/gtest.h>

#include "chart/ScreenFit.h"

namespace pelmora {
namespace {

const QRect kScreen(0, 0, 1280, 720);  // 2560 × 1440 at scale 2
const QSize kLeast(400, 300);

// The third case moves without shrinking: 1280 - 960 = 320 and 720 - 600 = 120.
TEST(ScreenFit, APlaceIsShrunkAndMovedOntoTheScreen) {
    const struct {
        const char* name;
        QRect wanted;
        QRect fitted;
    } cases[] = {
        {"fits as it is", {100, 50, 960, 600}, {100, 50, 960, 600}},
        {"saved at scale 1 on the same screen", {300, 200, 1920, 1200}, {0, 0, 1280, 720}},
        {"hangs off the bottom right", {900, 500, 960, 600}, {320, 120, 960, 600}},
        {"above and left of the screen", {-200, -80, 960, 600}, {0, 0, 960, 600}},
        {"smaller than the window can be", {10, 10, 100, 100}, {10, 10, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitToScreen(c.wanted, kScreen, kLeast), c.fitted);
    }
}

TEST(ScreenFit, ANarrowScreenKeepsTheTopLeftCornerOnIt) {
    // The least size outweighs the 300 × 200 screen, so the result overhangs right and bottom.
    const QRect fitted = FitToScreen({50, 40, 960, 600}, {1280, 0, 300, 200}, kLeast);
    EXPECT_EQ(fitted, QRect(1280, 0, 400, 300));
}

}  // namespace
}  // namespace pelmora
