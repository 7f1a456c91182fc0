// Where the window opens, also at a scale that makes it larger than its screen.

#include <gtest/gtest.h>

#include <QScreen>

#include "app/MainWindow.h"

namespace pelmora {
namespace {

TEST(WindowPlace, TheFrameIsCentredWithItsTopLeftOnTheScreen) {
    MainWindow window;
    window.show();
    window.centreOnScreen();
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(available.contains(frame.topLeft()))
        << frame.x() << "," << frame.y() << " on " << available.width() << "x" << available.height();
    if (available.width() >= frame.width()) {
        EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    } else {
        EXPECT_EQ(frame.left(), available.left());
    }
}

}  // namespace
}  // namespace pelmora
