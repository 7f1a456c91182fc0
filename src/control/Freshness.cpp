/*
 * Turns what the state knows about the link into colours and tooltips. A poll falling due or a
 * reply arriving first updates LinkHealth, which reports only a change between answering and
 * silent; on such a change the indicator is recoloured, and falling silent also clears the read
 * flags. ShowReadingLooks derives each field's look afresh from those flags and the warnings, so
 * the state has to be changed before it is called.
 */
#include "control/Freshness.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <array>

#include "control/CommandQueue.h"
#include "control/ConsoleLink.h"
#include "control/LinkIndicator.h"
#include "control/ReadingLook.h"
#include "protocol/ReadResponse.h"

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

// A field never given a look has an empty property, which counts as Live; Live is therefore
// written only to bring back a field that was Stale or Failed. Leaving early when nothing changes
// spares the repolish.
void ShowLook(QWidget* field, ReadingLook look) {
    const QString name = QString::fromLatin1(ReadingLookName(look));
    const QString shown = field->property(kReadingLookProperty).toString();
    if (shown == name || (shown.isEmpty() && look == ReadingLook::Live)) return;
    field->setProperty(kReadingLookProperty, name);
    // A style sheet reads dynamic properties only when the widget is polished again.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

void ShowToolTip(QWidget* field, const std::string& utf8) {
    const QString tip = QString::fromStdString(utf8);
    if (field->toolTip() != tip) field->setToolTip(tip);
}

// Until a connection has been tried the window shows what it was created with, in blue.
ReadingLook LookOf(const ConsoleState& s, bool read, const std::optional<CommandWarning>& warning) {
    if (warning) return ReadingLook::Failed;
    return read || !s.health.EverConnected() ? ReadingLook::Live : ReadingLook::Stale;
}

// A warning without an asked value is never ended by this test. With 500 asked, a reply showing
// 500 in that register passes and one showing 499 does not.
bool Holds(const std::vector<GbkText>& fields, const std::optional<CommandWarning>& warning) {
    return warning && warning->asked &&
           RegisterValue(fields, warning->asked->reg) == warning->asked->value;
}

// A settings reply ends a held-back step's red, and any doubt whose value it shows held.
bool SettingsReplyEndsDoubt(ConsoleState& s, const std::vector<GbkText>& fields) {
    bool ended = false;
    if (s.setValueWarning && (s.setValueWarning->heldBack || Holds(fields, s.setValueWarning))) {
        s.setValueWarning.reset();
        ended = true;
    }
    // Checked even when the first warning has just ended, as one reply may settle both.
    if (Holds(fields, s.onOffWarning)) {
        s.onOffWarning.reset();
        ended = true;
    }
    return ended;
}

std::optional<CommandWarning>& WarningOn(ConsoleState& s, WarnedField field) {
    return field == WarnedField::SetValue ? s.setValueWarning : s.onOffWarning;
}

// A flag added to ShownReadings must be compared here too, or a reply that changes only that flag
// leaves the old colours standing.
bool SameReads(const ShownReadings& a, const ShownReadings& b) {
    return a.setValueRead == b.setValueRead && a.readoutsRead == b.readoutsRead &&
           a.inputStateRead == b.inputStateRead;
}

}  // namespace

void ShowReadingLooks(ConsoleContext& ctx) {
    const ConsoleControls& c = ctx.controls;
    const ConsoleState& s = ctx.state;
    const ReadingLook readouts = LookOf(s, s.shown.readoutsRead, std::nullopt);
    for (QLineEdit* readout : std::array{c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4, c.编辑框5,
                                         c.编辑框6, c.编辑框7, c.编辑框8, c.编辑框9}) {
        ShowLook(readout, readouts);
    }
    ShowLook(c.设定值, LookOf(s, s.shown.setValueRead, s.setValueWarning));
    ShowLook(c.ONOFF, LookOf(s, s.shown.inputStateRead, s.onOffWarning));
    ShowToolTip(c.设定值, SetValueToolTip(ctx));
    ShowToolTip(c.ONOFF, OnOffToolTip(s));
}

std::string SetValueToolTip(const ConsoleContext& ctx) {
    std::string tip = ctx.state.setValueWarning ? ctx.state.setValueWarning->toolTip : "";
    const std::string waiting = DescribeWaitingSteps(ctx);
    if (!tip.empty() && !waiting.empty()) tip += "\n";
    return tip + waiting;
}

std::string OnOffToolTip(const ConsoleState& state) {
    return state.onOffWarning ? state.onOffWarning->toolTip : "";
}

void ShowLinkState(ConsoleContext& ctx, LinkState state) {
    // Stored first, because IndicatorColour reads it. Passing the state unchanged is how a change
    // in health alone gets its colour.
    ctx.state.linkState = state;
    ctx.controls.外形框1->setFillColour(IndicatorColour(ctx.state));
}

void ForgetReadings(ConsoleContext& ctx) {
    ctx.state.shown = {};
    ShowReadingLooks(ctx);
}

void JudgePendingPoll(ConsoleContext& ctx) {
    // True only for the poll that brings the run of misses to kStalePolls, so the window is
    // redrawn once per silence and not on each further poll.
    if (!ctx.state.health.JudgePendingPoll()) return;
    ShowLinkState(ctx, ctx.state.linkState);
    ForgetReadings(ctx);
}

void OnReplyDecoded(ConsoleContext& ctx, const std::vector<GbkText>& fields,
                    const ShownReadings& before) {
    ConsoleState& s = ctx.state;
    if (s.health.CountDecoded(ctx.端口1.NowMs())) ShowLinkState(ctx, s.linkState);
    // Registers are compared only after a settings poll, as the asked value belongs to that block.
    const bool doubtEnded = s.lastPollWasSettings && SettingsReplyEndsDoubt(s, fields);
    // s.shown already carries what this reply wrote, so before has to be a copy taken ahead of
    // decoding.
    if (doubtEnded || !SameReads(before, s.shown)) ShowReadingLooks(ctx);
}

void WarnOf(ConsoleContext& ctx, WarnedField field, CommandWarning warning) {
    std::optional<CommandWarning>& shown = WarningOn(ctx.state, field);
    shown = std::move(warning);
    ShowReadingLooks(ctx);
}

void ClearCommandWarning(ConsoleContext& ctx, WarnedField field) {
    std::optional<CommandWarning>& shown = WarningOn(ctx.state, field);
    if (!shown || shown->heldBack) return;
    shown.reset();
    ShowReadingLooks(ctx);
}

bool ReadingsFresh(const ConsoleState& state) {
    // inputStateRead is not asked for: an ONOFF not yet read does not hold back a log record.
    return state.linkState == LinkState::Connected && state.shown.setValueRead &&
           state.shown.readoutsRead;
}

}  // namespace pelmora
