/*
 * Load on and off clicks just queue a command, and SendLoadSwitchNow puts its frame on the line
 * later, at the command's slot. Calibration clicks queue nothing: they change the window and
 * forget the setpoint register.
 */
#include "control/LoadAndCalibration.h"

#include <QLabel>
#include <QPushButton>
#include <string_view>

#include "control/CommandQueue.h"
#include "control/ModeTable.h"
#include "control/CommandCheck.h"
#include "control/SystemText.h"
#include "protocol/Frames.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

// Repeated clicks alternate between the coefficient and the offset, the coefficient first.
void EnterCalibration(ConsoleContext& ctx, std::string_view coefficient, std::string_view offset) {
    ConsoleControls& c = ctx.controls;
    // Any text but this coefficient leads to it: with 电流系数 showing, a voltage click gives 电压系数,
    // the next 电压偏差.
    const bool onCoefficient = TextEquals(TextOf(c.标签1), SystemText(coefficient));
    SetText(c.标签1, SystemText(onCoefficient ? offset : coefficient));
    ClearModeRadios(c);
    for (QPushButton* fineStep : FineStepButtons(c)) {
        fineStep->setEnabled(true);
    }
    // While this is empty a step is held back, and SettingsWanted asks for the settings block
    // unless that was already done since the last command.
    ctx.state.setpointRegister.reset();
}

}  // namespace

void On按钮2Click(ConsoleContext& ctx) {
    QueueCommand(ctx, {QueuedCommand::Kind::LoadOn, {}, nullptr});
}

void On按钮3Click(ConsoleContext& ctx) {
    QueueCommand(ctx, {QueuedCommand::Kind::LoadOff, {}, nullptr});
}

// The unit is the caller's, whereas polls address ctx.state.unit.
SentCommand SendLoadSwitchNow(ConsoleContext& ctx, bool on, std::uint8_t unit) {
    return SendCommand(ctx, AddressedTo(on ? FrameLoadOn : FrameLoadOff, unit));
}

void On按钮10Click(ConsoleContext& ctx) {
    EnterCalibration(ctx, "电压系数", "电压偏差");
}

void On按钮7Click(ConsoleContext& ctx) {
    EnterCalibration(ctx, "电流系数", "电流偏差");
}

}  // namespace pelmora
