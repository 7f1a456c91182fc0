#include "control/Connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "control/CommandQueue.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "control/Freshness.h"
#include "control/LoadWatcher.h"
#include "control/Polling.h"
#include "control/ReadingsObserver.h"
#include "control/Reconnection.h"
#include "control/SystemText.h"
#include "link/ResponseAssembler.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

void TakeUnit(ConsoleContext& ctx) {
    // Only the low byte of the number is kept: 257 becomes 1 and -1 becomes 255.
    ctx.state.unit = static_cast<std::uint8_t>(
        static_cast<std::uint32_t>(ParseInteger(TextOf(ctx.controls.设备ID))));
    ctx.assembler.SetUnit(ctx.state.unit);
}

void Connect(ConsoleContext& ctx) {
    ctx.端口1.SetPortNumber(ParseInteger(TextOf(ctx.controls.串口号)));
    ctx.端口1.SetBaudRate(ParseInteger(TextOf(ctx.controls.波特率)));
    if (ctx.reconnection) ctx.reconnection->ForgetLoad();
    OpenConnection(ctx);
}

void BeginConnection(ConsoleContext& ctx, bool opened) {
    BeginReadings(ctx, opened ? std::nullopt : ctx.端口1.LastOpenFailure());
    if (opened) {
        ShowLinkState(ctx, LinkState::Connected);
        ctx.时钟2.SetPeriod(kPollPeriodMs);
    } else {
        EndReadings(ctx, LinkState::OpenFailed);
    }
    SetText(ctx.controls.按钮1, SystemText("断开"));
}

void Disconnect(ConsoleContext& ctx) {
    if (ctx.reconnection) ctx.reconnection->End();
    SendOffsBeforeClosing(ctx);
    ctx.端口1.ClosePort();
    EndReadings(ctx, LinkState::Disconnected);
    SetText(ctx.controls.按钮1, SystemText("联机"));
    ctx.时钟2.SetPeriod(0);
    ctx.时钟1.SetPeriod(0);
    ctx.controls.记录数据选择框->setChecked(false);
}

}  // namespace

void OpenConnection(ConsoleContext& ctx) {
    TakeUnit(ctx);
    BeginConnection(ctx, ctx.端口1.OpenPort());
}

void ReopenConnection(ConsoleContext& ctx) {
    TakeUnit(ctx);
    BeginConnection(ctx, ctx.端口1.ReopenPort());
}

bool IsConnected(const ConsoleContext& ctx) {
    // A device back after a loss is not the load until its settings reply says so.
    const bool awaiting = ctx.reconnection != nullptr && ctx.reconnection->AwaitingLoad();
    return ctx.state.linkState == LinkState::Connected && !awaiting;
}

void On按钮1Click(ConsoleContext& ctx) {
    if (TextEquals(TextOf(ctx.controls.按钮1), SystemText("联机"))) {
        Connect(ctx);
    } else {
        Disconnect(ctx);
    }
}

void OnLinkLost(ConsoleContext& ctx) {
    if (ctx.state.linkState != LinkState::Connected) {
        return;
    }
    ctx.state.health.MarkLost();
    ctx.端口1.ClosePort();
    EndReadings(ctx, LinkState::OpenFailed);
    if (ctx.reconnection) ctx.reconnection->Begin();
}

void OnUnitChanged(ConsoleContext& ctx) {
    // A program's load is the unit it was started on: its off goes there first.
    if (IsConnected(ctx)) QueueProgramOff(ctx);
    TakeUnit(ctx);
    if (ctx.reconnection) ctx.reconnection->ForgetLoad();
    if (!IsConnected(ctx)) return;
    // An off asked for goes to the unit it was asked of, in the next slot, before any frame to
    // the new one.
    KeepOnlyWaitingOff(ctx);
    BeginReadings(ctx, std::nullopt);
}

void BeginReadings(ConsoleContext& ctx, std::optional<OpenFailure> failure) {
    // The load may have been changed while the link was down: a step waits for this link's
    // first settings reply, whatever setpointRaw still holds.
    ctx.state.setpointRegister.reset();
    ctx.state.settingsAskedSinceCommand = false;
    const bool opened = !failure;
    ctx.state.health.Restart(ctx.端口1.Device(), std::move(failure));
    ForgetReadings(ctx);
    if (opened && ctx.readings) ctx.readings->ConnectionOpened();
    if (opened && ctx.watcher) ctx.watcher->LinkOpened();
}

void EndReadings(ConsoleContext& ctx, LinkState state) {
    DropWaitingCommands(ctx);
    ShowLinkState(ctx, state);
    ForgetReadings(ctx);
    if (ctx.watcher) ctx.watcher->LinkEnded(state != LinkState::Disconnected);
}

}  // namespace pelmora
