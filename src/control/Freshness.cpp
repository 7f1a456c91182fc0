#include "control/Freshness.h"

#include <QLineEdit>
#include <QStyle>
#include <array>
#include <utility>

#include "control/ConsoleLink.h"
#include "control/LinkIndicator.h"
#include "control/ReadingLook.h"

namespace pelmora {
namespace {

std::uint32_t IndicatorColour(const ConsoleState& state) {
    switch (state.linkState) {
        case LinkState::Connected:
            return state.health.Stale() ? kColourLoadSilent : kColourConnected;
        case LinkState::OpenFailed:
            return kColourOpenFailed;
        case LinkState::Disconnected:
            break;
    }
    return kColourDisconnected;
}

void ShowLook(QLineEdit* field, ReadingLook look) {
    const QString name = QString::fromLatin1(ReadingLookName(look));
    const QString shown = field->property(kReadingLookProperty).toString();
    if (shown == name || (shown.isEmpty() && look == ReadingLook::Live)) return;
    field->setProperty(kReadingLookProperty, name);
    // A style sheet reads dynamic properties only when the widget is polished again.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

void ShowReadingLooks(ConsoleContext& ctx) {
    const ConsoleControls& c = ctx.controls;
    const ConsoleState& s = ctx.state;
    const ReadingLook readings = s.shown.greyed ? ReadingLook::Stale : ReadingLook::Live;
    for (QLineEdit* readout : std::array{c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4, c.编辑框5,
                                         c.编辑框6, c.编辑框7, c.编辑框8, c.编辑框9}) {
        ShowLook(readout, readings);
    }
    ShowLook(c.设定值, s.setValueWarning ? ReadingLook::Failed : readings);
    const QString tip = s.setValueWarning ? QString::fromStdString(s.setValueWarning->toolTip)
                                          : QString();
    if (c.设定值->toolTip() != tip) c.设定值->setToolTip(tip);
}

}  // namespace

void ShowLinkState(ConsoleContext& ctx, LinkState state) {
    ctx.state.linkState = state;
    ctx.controls.外形框1->setFillColour(IndicatorColour(ctx.state));
}

void ForgetReadings(ConsoleContext& ctx) {
    ctx.state.shown.setValueRead = false;
    ctx.state.shown.readoutsRead = false;
}

void JudgePendingPoll(ConsoleContext& ctx) {
    if (!ctx.state.health.JudgePendingPoll()) return;
    ForgetReadings(ctx);
    ctx.state.shown.greyed = true;
    ShowLinkState(ctx, ctx.state.linkState);
    ShowReadingLooks(ctx);
}

void OnReplyDecoded(ConsoleContext& ctx) {
    ConsoleState& s = ctx.state;
    const bool silenceEnded = s.health.CountDecoded(ctx.端口1.NowMs());
    if (silenceEnded) ShowLinkState(ctx, s.linkState);
    const bool settingsRead = s.lastPollWasSettings && s.setValueWarning;
    if (!std::exchange(s.shown.greyed, false) && !settingsRead) return;
    if (settingsRead) s.setValueWarning.reset();
    ShowReadingLooks(ctx);
}

void WarnOfSetValue(ConsoleContext& ctx, SetValueWarning warning) {
    ctx.state.setValueWarning = std::move(warning);
    ShowReadingLooks(ctx);
}

void ClearCommandWarning(ConsoleContext& ctx) {
    if (!ctx.state.setValueWarning || ctx.state.setValueWarning->heldBack) return;
    ctx.state.setValueWarning.reset();
    ShowReadingLooks(ctx);
}

bool ReadingsFresh(const ConsoleState& state) {
    return state.linkState == LinkState::Connected && state.shown.setValueRead &&
           state.shown.readoutsRead;
}

}  // namespace pelmora
