// Esc while a list of the window is open, with the console connected to the virtual load.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ConsoleFixture.h"

namespace pelmora::e2e {
namespace {

using EscapeTest = ConsoleFixture;

TEST_F(EscapeTest, EscWithThePortListOpenKeepsTheLinkAndASecondEscCloses) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--mode", "cc", "--set", "4=1000"}, QStringLiteral("10.00A")));
    window->activateWindow();
    // Without an active window the focus and the key presses below may not arrive.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QComboBox* ports = window->串口号;
    ports->setFocus();
    ports->showPopup();
    ASSERT_TRUE(WaitFor([&] { return ports->view()->isVisible(); }, 5000));
    // Watching starts with the list already open, so the count covers just the two Esc presses.
    QSignalSpy closing(window.get(), &MainWindow::windowClosing);

    // The key goes to the main window's handle, as from the keyboard, and Qt passes it on to the
    // open list.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !ports->view()->isVisible(); }, 5000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(IsConnected());
    // With n requests traced so far, n + 2 are awaited: a single new one could have been under way
    // already.
    const std::size_t requests = Requests(Trace()).size();
    EXPECT_TRUE(WaitFor([&] { return Requests(Trace()).size() >= requests + 2; }, 5000))
        << "polling stopped";

    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closing.count(), 1);
}

// With the load's input reported on, one Esc leaves the window open and says so in its title;
// a second within 3 s closes it. With the input off, one Esc closes.
class EscapeWithInput : public ConsoleFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(EscapeWithInput, OnTheFirstEscOnlyWarnsAndASecondClosesOffOneCloses) {
    const bool on = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(
        {"--mode", "cc", "--set", "4=100", "--input", on ? "on" : "off"}, QStringLiteral("1.00A")));
    ASSERT_TRUE(WaitFor([&] { return window->ONOFF->text() == (on ? "ON" : "OFF"); }, 5000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy closing(window.get(), &MainWindow::windowClosing);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    if (on) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(closing.count(), 0);
        EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("负载输入仍为 ON")))
            << window->windowTitle().toStdString();
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closing.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Input, EscapeWithInput, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

}  // namespace
}  // namespace pelmora::e2e
