// What the window shows of the virtual load is live only while it is being read: every value
// turns grey when the link ends and blue again with the next link's first replies; a load-off
// goes before every step still waiting; every frame addresses the unit in 设备ID.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <chrono>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "support/WidgetLook.h"

namespace pelmora::e2e {
namespace {

using test::kBlueText;
using test::kGreyText;
using test::TextColourOf;
using test::ToolTipNow;

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class LiveLookTest : public ConsoleFixture {
  protected:
    std::vector<QWidget*> Values() const {
        return {window->设定值,  window->ONOFF,   window->编辑框1, window->编辑框2,
                window->编辑框3, window->编辑框4, window->编辑框5, window->编辑框6,
                window->编辑框7, window->编辑框8, window->编辑框9};
    }
    bool AllGrey() const {
        for (QWidget* value : Values()) {
            if (TextColourOf(value) != kGreyText) return false;
        }
        return true;
    }
    // Live: blue readouts and set value, ONOFF in its own (black) ink.
    bool AllLive() const {
        for (QWidget* value : Values()) {
            const QColor colour = TextColourOf(value);
            if (value == window->ONOFF ? colour.isValid() : colour != kBlueText) return false;
        }
        return true;
    }
};

struct EndCase {
    const char* name;
    bool killLoad;  // or click "断开"
};

class LinkEnds : public LiveLookTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LinkEnds, EveryValueTurnsGreyAndIsLiveAgainAfterTheNextConnect) {
    const QStringList args{"--input", "on", "--set", "4=250"};
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(args, "2.50A"));
    ASSERT_TRUE(WaitFor([&] { return AllLive(); }, 3000));
    const QString shown = window->编辑框3->text();
    if (GetParam().killLoad) {
        StopLoad();
        EXPECT_TRUE(WaitFor([&] { return AllGrey(); }, 600));
        EXPECT_EQ(window->外形框1->fillColour(), kColourOpenFailed) << "the device is lost";
        Click(window->按钮1);
        ASSERT_NO_FATAL_FAILURE(StartLoad(args));
    } else {
        Click(window->按钮1);
        EXPECT_TRUE(WaitFor([&] { return AllGrey(); }, 600));
    }
    EXPECT_EQ(window->编辑框3->text(), shown) << "the last value stays readable";
    EXPECT_EQ(window->设定值->text(), QStringLiteral("2.50A"));
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(AllGrey()) << "nothing of this link has been read yet";
    EXPECT_TRUE(WaitFor([&] { return AllLive(); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(WhenTheLink, LinkEnds,
                         ::testing::Values(EndCase{"IsLost", true}, EndCase{"IsClosed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OffCase {
    const char* name;
    bool afterTheFirstStep;  // the off is clicked once one step has gone out
};

class LoadOff : public LiveLookTest, public ::testing::WithParamInterface<OffCase> {};

// Ten quick +1 clicks wait for their slots; "关闭负载" drops them and goes out at the next.
TEST_P(LoadOff, GoesBeforeEveryWaitingStepWithinASlot) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--input", "on", "--set", "4=100"}, "1.00A"));
    for (int i = 0; i < 10; ++i) QTest::mouseClick(window->按钮6, Qt::LeftButton);
    EXPECT_EQ(ToolTipNow(window->设定值), QStringLiteral("等待发送的步进: 10 个, 将设为 11.00A"));
    if (GetParam().afterTheFirstStep) {
        ASSERT_TRUE(WaitFor([&] { return !Writes(Trace()).empty(); }, 2000));
        ASSERT_TRUE(WaitFor([&] { return window->设定值->toolTip().contains("9 个"); }, 2000));
        EXPECT_EQ(ToolTipNow(window->设定值),
                  QStringLiteral("等待发送的步进: 9 个, 将设为 11.00A"));
    }
    const double clicked = NowMs();
    Click(window->按钮3);
    EXPECT_TRUE(ToolTipNow(window->设定值).isEmpty());

    const std::vector<TraceFrame> requests = Requests(Trace());
    const auto off = std::find_if(requests.begin(), requests.end(), [](const TraceFrame& f) {
        return f.bytes == WriteFrame(1, 2, 0);
    });
    ASSERT_NE(off, requests.end());
    EXPECT_LT(off->timeMs - clicked, 1300.0);
    for (auto f = off + 1; f != requests.end(); ++f) EXPECT_NE(f->bytes[1], 0x06);
    const std::size_t steps = GetParam().afterTheFirstStep ? 1 : 0;
    EXPECT_EQ(Writes(Trace()).size(), steps + 1);
    ASSERT_TRUE(WaitFor([&] { return window->ONOFF->text() == QStringLiteral("OFF"); }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Clicked, LoadOff,
                         ::testing::Values(OffCase{"BeforeAnyStepWentOut", false},
                                           OffCase{"WhileStepsGoOut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A load at unit 2: its readings shown, and steps, switching and polls all go to unit 2.
TEST_F(LiveLookTest, EveryFrameGoesToTheUnitInDeviceId) {
    window->设备ID->setCurrentText(QStringLiteral("2"));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--unit", "2", "--set", "4=100"}, "1.00A"));
    ASSERT_TRUE(WaitFor([&] { return AllLive(); }, 3000));
    Click(window->按钮6);
    Click(window->按钮2);
    ASSERT_TRUE(WaitFor([&] { return window->ONOFF->text() == QStringLiteral("ON"); }, 2000));
    EXPECT_TRUE(WaitFor([&] { return window->设定值->text() == QStringLiteral("2.00A"); }, 2000));
    EXPECT_EQ(Writes(Trace()),
              (std::vector<std::vector<std::uint8_t>>{WriteFrame(2, 4, 200), WriteFrame(2, 2, 1)}));
    for (const TraceFrame& f : Requests(Trace())) EXPECT_EQ(f.bytes[0], 2);
}

}  // namespace
}  // namespace pelmora::e2e

namespace pelmora::e2e {
namespace {

// The circle's tooltip comes up while another window (the chart, say) is the active one, and
// an open tooltip ages with what it tells.
TEST_F(LiveLookTest, TooltipsShowOverAnInactiveWindowAndAgeWhileOpen) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({}, "1.00A"));
    QWidget other;
    other.resize(200, 100);
    other.move(window->frameGeometry().right() + 20, 0);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window->isActiveWindow());

    QWidget* circle = window->外形框1->widget();
    QTest::mouseMove(circle, circle->rect().center());
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }, 3000)) << "no tooltip";
    const QString first = QToolTip::text();
    EXPECT_TRUE(first.contains(QStringLiteral("上次解码的应答: "))) << first.toStdString();
    EXPECT_TRUE(WaitFor([&] { return QToolTip::isVisible() && QToolTip::text() != first; }, 1500))
        << "the open tooltip did not change";
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("上次解码的应答: ")));
}

}  // namespace
}  // namespace pelmora::e2e
