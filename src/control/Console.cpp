/*
 * Ties the window's controls, the serial link and the timers to free handler functions that share
 * one ConsoleContext. The constructor builds that context and wires it; from then on clicks,
 * received bytes and timer ticks call handlers that read and change the same ConsoleState.
 * Commands from the operator and from a program meet in one queue there. On the way out a load-off
 * is sent while the port is still open, and only then are the callbacks cleared.
 */
#include "control/Console.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "control/CommandQueue.h"
#include "control/Connection.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "control/Freshness.h"
#include "control/LinkIndicator.h"
#include "control/LinkReport.h"
#include "control/LoadAndCalibration.h"
#include "control/ModeTable.h"
#include "control/Polling.h"
#include "control/Receive.h"
#include "control/SetpointCommands.h"
#include "control/ToolTipOnDemand.h"
#include "link/GbkCodec.h"
#include "link/PortPath.h"
#include "text/ValueText.h"

namespace pelmora {

// ctx_ keeps references to state_ and assembler_ and a pointer to reconnection_, and the callbacks
// given to logControl_ read ctx_. The members must stay declared in that order, since declaration
// order decides construction.
Console::Console(ConsoleControls& controls, DailyLog& log, ConsoleLink& 端口1, ConsoleTimers timers,
                 QObject* parent)
    : QObject(parent),
      retryTimer_(timers.retry),
      reconnection_(timers.retry),
      ctx_{controls, state_, 端口1, timers.时钟1, timers.时钟2, timers.age, assembler_, nullptr,
           &reconnection_},
      logControl_(
          controls, timers.时钟1, [this] { return IsConnected(ctx_); },
          [this](std::chrono::milliseconds maxAge) { return ReadingsFresh(ctx_, maxAge); }, log) {
    state_.setpointMax = kSetpointMax;
    wireConnection();
    wireCommands();
    // Nothing has been read yet: whatever the window was made with looks it.
    ShowReadingLooks(ctx_);
}

Console::~Console() {
    // The link and the timers outlive the console: nothing of it may be called back.
    Shutdown();
    // Cleared only after Shutdown: the off it may send is still judged by its reply, and the link
    // hands bytes on through byteReceived.
    ctx_.端口1.SetEvents({});
    ctx_.时钟1.SetBeforeTick({});
    ctx_.时钟2.SetBeforeTick({});
    ctx_.时钟2.SetTick({});
    ctx_.ageTimer.SetTick({});
    retryTimer_.SetTick({});
}

void Console::Shutdown() {
    // Must come before ClosePort. It can block the UI thread for the rest of the line's quiet time
    // plus kQuietWaitMs.
    SendOffsBeforeClosing(ctx_);
    // With no off waiting, the call above leaves the queue and the command on the line as they
    // were. They are emptied directly here, so the watcher gets no CommandsDropped.
    ctx_.state.waiting.clear();
    ctx_.state.onLine.reset();
    ctx_.端口1.ClosePort();
    ctx_.时钟1.SetPeriod(0);
    ctx_.时钟2.SetPeriod(0);
    ctx_.ageTimer.SetPeriod(0);
    reconnection_.End();
}

void Console::wireConnection() {
    // Bytes that wait are handed on before any tick, so a tick never overtakes a reply.
    ctx_.时钟1.SetBeforeTick([this] { ctx_.端口1.DeliverPending(); });
    ctx_.时钟2.SetBeforeTick([this] { ctx_.端口1.DeliverPending(); });
    ctx_.时钟2.SetTick([this] { OnPollTick(ctx_); });
    ctx_.ageTimer.SetBeforeTick([this] { ctx_.端口1.DeliverPending(); });
    ctx_.ageTimer.SetTick([this] { ShowReadingLooks(ctx_); });
    retryTimer_.SetTick([this] { OnRetryTick(ctx_); });
    ctx_.端口1.SetEvents({[this](std::int32_t value) { OnByteReceived(ctx_, value); },
                         [this] { OnLinkLost(ctx_); }});
    connect(ctx_.controls.按钮1, &QPushButton::clicked, this, [this] { On按钮1Click(ctx_); });
    // Fires for changes made by code as well as by the user.
    connect(ctx_.controls.设备ID, &QComboBox::currentTextChanged, this,
            [this] { OnUnitChanged(ctx_); });
    ShowToolTipOnDemand(ctx_.controls.外形框1->widget(), this, [this] {
        // Asked first because a lost device leaves the link state at OpenFailed, the same as a
        // port that would not open.
        if (reconnection_.Waiting()) {
            return QString::fromStdString(
                DescribeWaiting(reconnection_.Attempts(), reconnection_.AnotherDevice()));
        }
        return QString::fromStdString(
            DescribeLink(state_.linkState, state_.health, ctx_.端口1.NowMs()));
    });
    QComboBox* ports = ctx_.controls.串口号;
    ShowToolTipOnDemand(ports, this, [ports] {
        std::vector<std::pair<int, PortTarget>> targets;
        for (int i = 0; i < ports->count(); ++i) {
            const int number = ParseInteger(ToGbk(ports->itemText(i)));
            targets.emplace_back(number, TargetOfPort(number));
        }
        return QString::fromStdString(DescribePorts(targets));
    });
}

void Console::wireCommands() {
    const ConsoleControls& c = ctx_.controls;
    for (const ConsoleMode& mode : kModes) {
        // Every click begins with a press, before the click checks the radio.
        connect(RadioOf(c, mode), &QRadioButton::pressed, this,
                [this] { radiosBeforeClick_ = CheckedRadios(ctx_.controls); });
        // mode refers to an element of kModes, not to a loop copy, so capturing it by reference
        // outlives this function. With CC set and CV clicked, the snapshot still holds CC although
        // CV is already checked.
        connect(RadioOf(c, mode), &QRadioButton::clicked, this,
                [this, &mode] { OnModeRadioClick(ctx_, mode, radiosBeforeClick_); });
    }
    // Button numbers do not follow step sizes: 按钮15 steps by 0.1 and 按钮14 by 0.01.
    const std::pair<QPushButton*, Step> steps[] = {
        {c.按钮4, {true, 100.0}},  {c.按钮5, {true, 10.0}},  {c.按钮6, {true, 1.0}},
        {c.按钮8, {true, 0.1}},    {c.按钮9, {true, 0.01}},  {c.按钮16, {false, 100.0}},
        {c.按钮17, {false, 10.0}}, {c.按钮18, {false, 1.0}}, {c.按钮15, {false, 0.1}},
        {c.按钮14, {false, 0.01}},
    };
    // step is captured by value because the table ends with this function.
    for (const auto& [button, step] : steps) {
        connect(button, &QPushButton::clicked, this,
                [this, step] { OnStepButtonClick(ctx_, step); });
    }
    connect(c.按钮2, &QPushButton::clicked, this, [this] { On按钮2Click(ctx_); });
    connect(c.按钮3, &QPushButton::clicked, this, [this] { On按钮3Click(ctx_); });
    connect(c.按钮10, &QPushButton::clicked, this, [this] { On按钮10Click(ctx_); });
    connect(c.按钮7, &QPushButton::clicked, this, [this] { On按钮7Click(ctx_); });
    ShowToolTipOnDemand(c.设定值, this,
                        [this] { return QString::fromStdString(SetValueToolTip(ctx_)); });
    ShowToolTipOnDemand(c.ONOFF, this,
                        [this] { return QString::fromStdString(OnOffToolTip(state_)); });
}

// The unit in command is overwritten with the current one. A LoadOff replaces everything waiting,
// the operator's steps included: three queued steps and then an off leave just the off.
void Console::QueueProgramCommand(const QueuedCommand& command) {
    QueueCommand(ctx_, command);
}

bool Console::Connected() const {
    return IsConnected(ctx_);
}

std::string Console::Device() const {
    return ctx_.端口1.Device();
}

int Console::LineDescriptor() const {
    return ctx_.端口1.LineDescriptor();
}

std::optional<DeviceOrigin> Console::Origin() const {
    return ctx_.端口1.Origin();
}

std::optional<LoadFingerprint> Console::Fingerprint() const {
    return reconnection_.Load();
}

bool Console::CommandsWaiting() const {
    // Stays true while a sent command awaits its verdict. The qualifier is needed because the
    // member hides the free function of the same name.
    return pelmora::CommandsWaiting(state_);
}

}  // namespace pelmora
