#include "control/Console.h"

#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "control/Connection.h"
#include "control/LoadAndCalibration.h"
#include "control/Polling.h"
#include "control/Receive.h"
#include "control/SetpointCommands.h"

namespace pelmora {

Console::Console(ConsoleControls& controls, DailyLog& log, QObject* parent)
    : QObject(parent),
      ctx_{controls, state, 端口1, 时钟1, 时钟2, assembler},
      logControl_(
          controls, 时钟1, [this] { return IsConnected(ctx_); }, log) {
    state.setpointMax = kSetpointMax;
    wireConnection();
    wireCommands();
}

Console::~Console() {
    Shutdown();
}

void Console::Shutdown() {
    端口1.ClosePort();
    时钟1.SetPeriod(0);
    时钟2.SetPeriod(0);
}

void Console::wireConnection() {
    // Bytes that wait are handed on before any tick, so a tick never overtakes a reply.
    时钟1.SetBeforeTick([this] { 端口1.DeliverPending(); });
    时钟2.SetBeforeTick([this] { 端口1.DeliverPending(); });
    connect(&时钟2, &UiTimer::TimerTick, this, [this] { OnPollTick(ctx_); });
    connect(&端口1, &SerialLink::ByteReceived, this,
            [this](int value) { OnByteReceived(ctx_, value); });
    connect(&端口1, &SerialLink::LinkLost, this, [this] { OnLinkLost(ctx_); });
    connect(ctx_.controls.按钮1, &QPushButton::clicked, this, [this] { On按钮1Click(ctx_); });
}

void Console::wireCommands() {
    const ConsoleControls& c = ctx_.controls;
    const std::pair<QRadioButton*, RegulationMode> radios[] = {
        {c.CC, RegulationMode::CC},
        {c.CV, RegulationMode::CV},
        {c.CW, RegulationMode::CW},
        {c.CR, RegulationMode::CR},
    };
    for (const auto& [radio, mode] : radios) {
        connect(radio, &QRadioButton::clicked, this,
                [this, mode] { OnModeRadioClick(ctx_, mode); });
    }
    const std::pair<QPushButton*, Step> steps[] = {
        {c.按钮4, {true, 100.0}},  {c.按钮5, {true, 10.0}},  {c.按钮6, {true, 1.0}},
        {c.按钮8, {true, 0.1}},    {c.按钮9, {true, 0.01}},  {c.按钮16, {false, 100.0}},
        {c.按钮17, {false, 10.0}}, {c.按钮18, {false, 1.0}}, {c.按钮15, {false, 0.1}},
        {c.按钮14, {false, 0.01}},
    };
    for (const auto& [button, step] : steps) {
        connect(button, &QPushButton::clicked, this,
                [this, step] { OnStepButtonClick(ctx_, step); });
    }
    connect(c.按钮2, &QPushButton::clicked, this, [this] { On按钮2Click(ctx_); });
    connect(c.按钮3, &QPushButton::clicked, this, [this] { On按钮3Click(ctx_); });
    connect(c.按钮10, &QPushButton::clicked, this, [this] { On按钮10Click(ctx_); });
    connect(c.按钮7, &QPushButton::clicked, this, [this] { On按钮7Click(ctx_); });
}

}  // namespace pelmora
