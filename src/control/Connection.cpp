#include "control/Connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "control/Freshness.h"
#include "control/Polling.h"
#include "control/ReadingsObserver.h"
#include "control/Reconnection.h"
#include "control/SystemText.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

void Connect(ConsoleContext& ctx) {
    ctx.端口1.SetPortNumber(ParseInteger(TextOf(ctx.controls.串口号)));
    ctx.端口1.SetBaudRate(ParseInteger(TextOf(ctx.controls.波特率)));
    OpenConnection(ctx);
}

void Disconnect(ConsoleContext& ctx) {
    if (ctx.reconnection) ctx.reconnection->End();
    ctx.端口1.ClosePort();
    ShowLinkState(ctx, LinkState::Disconnected);
    SetText(ctx.controls.按钮1, SystemText("联机"));
    ctx.时钟2.SetPeriod(0);
    ctx.时钟1.SetPeriod(0);
    ctx.controls.记录数据选择框->setChecked(false);
}

}  // namespace

void OpenConnection(ConsoleContext& ctx) {
    // The load may have been changed while the link was down: a step waits for this
    // connection's first settings reply, whatever setpointRaw still holds.
    ctx.state.setpointRegister.reset();
    const bool opened = ctx.端口1.OpenPort();
    ctx.state.health.Restart(ctx.端口1.Device(),
                             opened ? std::nullopt : ctx.端口1.LastOpenFailure());
    ForgetReadings(ctx);
    if (opened) {
        ShowLinkState(ctx, LinkState::Connected);
        ctx.时钟2.SetPeriod(kPollPeriodMs);
        if (ctx.readings) ctx.readings->ConnectionOpened();
    } else {
        ShowLinkState(ctx, LinkState::OpenFailed);
    }
    SetText(ctx.controls.按钮1, SystemText("断开"));
}

bool IsConnected(const ConsoleContext& ctx) {
    return ctx.state.linkState == LinkState::Connected;
}

void On按钮1Click(ConsoleContext& ctx) {
    if (TextEquals(TextOf(ctx.controls.按钮1), SystemText("联机"))) {
        Connect(ctx);
    } else {
        Disconnect(ctx);
    }
}

void OnLinkLost(ConsoleContext& ctx) {
    if (!IsConnected(ctx)) {
        return;
    }
    ctx.state.health.MarkLost();
    ctx.端口1.ClosePort();
    ShowLinkState(ctx, LinkState::OpenFailed);
    if (ctx.reconnection) ctx.reconnection->Begin();
}

}  // namespace pelmora
