#pragma once

// A main window, shown and active, for tests that drive it like an operator.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/MainWindow.h"

namespace pelmora {

class ShownWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        window->centreOnScreen();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <typename Control = QWidget>
    Control* control(const char16_t* name) const {
        auto* found = window->findChild<Control*>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }

    std::unique_ptr<MainWindow> window;
};

}  // namespace pelmora
