// Esc while a list of the window is open, with the console connected to the virtual load.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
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

}  // namespace
}  // namespace pelmora::e2e
