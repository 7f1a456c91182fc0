/*
 * Colours the window's value fields by the age of what they show, and red while a command about
 * them is in doubt. The arrival times in ShownReadings are turned into ages on the link's clock
 * and then into looks. ShowReadingLooks applies them all and sets the age timer for the next
 * change, so it has to run after each change to those times or to a warning. Settings replies end
 * doubts through OnReplyDecoded, and the link indicator is painted apart from this by
 * ShowLinkState.
 */
#include "control/Freshness.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <array>

#include "control/CommandQueue.h"
#include "control/ConsoleLink.h"
#include "control/LinkIndicator.h"
#include "control/ConsoleTimer.h"
#include "control/FieldLook.h"
#include "protocol/ReadResponse.h"

namespace pelmora {
namespace {

// A silent load matters only while connected; the other states have one colour each, whatever the
// health says.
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

// Polishing is skipped when the look is unchanged, as this runs for each field at every refresh. A
// field that has no look yet yields an empty string, which matches no name, so its first look is
// always applied.
void ShowLook(QWidget* field, FieldLook look) {
    const QString name = QString::fromLatin1(FieldLookName(look));
    if (field->property(kFieldLookProperty).toString() == name) return;
    field->setProperty(kFieldLookProperty, name);
    // A style sheet reads dynamic properties only when the widget is polished again.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

void ShowToolTip(QWidget* field, const std::string& utf8) {
    const QString tip = QString::fromStdString(utf8);
    if (field->toolTip() != tip) field->setToolTip(tip);
}

std::optional<std::chrono::milliseconds> AgeOf(const ConsoleContext& ctx,
                                               const std::optional<std::int64_t>& atMs) {
    if (!atMs) return std::nullopt;
    return std::chrono::milliseconds(ctx.端口1.NowMs() - *atMs);
}

// A warning outranks age: a value read a moment ago still shows red while a command about it is in
// doubt.
FieldLook LookOf(const ConsoleContext& ctx, const std::optional<std::int64_t>& atMs,
                 const std::optional<CommandWarning>& warning) {
    if (warning) return FieldLook::Failed;
    return FieldLookOfAge(LookOfAge(AgeOf(ctx, atMs)));
}

// The next moment a reading read at atMs changes its look, if it will.
std::optional<std::int64_t> NextLookChange(const ConsoleContext& ctx,
                                           const std::optional<std::int64_t>& atMs) {
    if (!atMs) return std::nullopt;
    // The first limit still ahead is returned, which is the nearest one only as long as the limits
    // are listed in rising order. With a limit of 3000 ms, say, a reading taken at 10000 changes
    // at 13001, since at 13000 its age only equals the limit.
    for (const std::chrono::milliseconds limit : {kAgeingAfter, kStaleAfter}) {
        // A look changes once the age is past its limit.
        const std::int64_t at = *atMs + limit.count() + 1;
        if (at > ctx.端口1.NowMs()) return at;
    }
    return std::nullopt;
}

// The age timer fires when the first look is due to change.
void ScheduleLookChange(ConsoleContext& ctx) {
    const ShownReadings& r = ctx.state.shown;
    std::optional<std::int64_t> next;
    // settingsAtMs is left out because no field's look depends on it.
    for (const auto& at : {r.setValueAtMs, r.readoutsAtMs, r.inputStateAtMs}) {
        const std::optional<std::int64_t> change = NextLookChange(ctx, at);
        if (change && (!next || *change < *next)) next = change;
    }
    // Stopping first forces a fresh countdown. Setting the same period again would keep the old
    // phase: a 500 ms countdown with 200 ms left would fire after 200. With no change ahead the
    // timer stays stopped.
    ctx.ageTimer.SetPeriod(0);
    if (next) ctx.ageTimer.SetPeriod(static_cast<std::int32_t>(*next - ctx.端口1.NowMs()));
}

// A warning that names no asked value never counts as held, so a reply's values cannot end it.
bool Holds(const std::vector<GbkText>& fields, const std::optional<CommandWarning>& warning) {
    return warning && warning->asked &&
           RegisterValue(fields, warning->asked->reg) == warning->asked->value;
}

// A settings reply ends a held-back step's red, and any doubt whose value it shows held.
bool SettingsReplyEndsDoubt(ConsoleState& s, const std::vector<GbkText>& fields) {
    bool ended = false;
    // A held-back step ends with any settings reply, whatever it shows; an unconfirmed command
    // ends only when its register holds the asked value. One reply can end the doubt on both
    // fields.
    if (s.setValueWarning && (s.setValueWarning->heldBack || Holds(fields, s.setValueWarning))) {
        s.setValueWarning.reset();
        ended = true;
    }
    if (Holds(fields, s.onOffWarning)) {
        s.onOffWarning.reset();
        ended = true;
    }
    return ended;
}

// Returns a reference into the state, so assigning or resetting through it changes the stored
// warning.
std::optional<CommandWarning>& WarningOn(ConsoleState& s, WarnedField field) {
    return field == WarnedField::SetValue ? s.setValueWarning : s.onOffWarning;
}

}  // namespace

void ShowReadingLooks(ConsoleContext& ctx) {
    const ConsoleControls& c = ctx.controls;
    const ConsoleState& s = ctx.state;
    // The nine readouts share one arrival time and have no warning of their own, so one look
    // serves them all.
    const FieldLook readouts = LookOf(ctx, s.shown.readoutsAtMs, std::nullopt);
    for (QLineEdit* readout : std::array{c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4, c.编辑框5,
                                         c.编辑框6, c.编辑框7, c.编辑框8, c.编辑框9}) {
        ShowLook(readout, readouts);
    }
    ShowLook(c.设定值, LookOf(ctx, s.shown.setValueAtMs, s.setValueWarning));
    ShowLook(c.ONOFF, LookOf(ctx, s.shown.inputStateAtMs, s.onOffWarning));
    ShowToolTip(c.设定值, SetValueToolTip(ctx));
    ShowToolTip(c.ONOFF, OnOffToolTip(s));
    ScheduleLookChange(ctx);
}

std::string SetValueToolTip(const ConsoleContext& ctx) {
    std::string tip = ctx.state.setValueWarning ? ctx.state.setValueWarning->toolTip : "";
    const std::string waiting = DescribeWaitingSteps(ctx);
    // The line break goes in only between two texts; either one alone is shown without it.
    if (!tip.empty() && !waiting.empty()) tip += "\n";
    return tip + waiting;
}

std::string OnOffToolTip(const ConsoleState& state) {
    return state.onOffWarning ? state.onOffWarning->toolTip : "";
}

// The state is stored before the colour is worked out from it. Calling this with the present state
// repaints the indicator after a change of health.
void ShowLinkState(ConsoleContext& ctx, LinkState state) {
    ctx.state.linkState = state;
    ctx.controls.外形框1->setFillColour(IndicatorColour(ctx.state));
}

// Clears the arrival times only; warnings stay, and their fields remain red.
void ForgetReadings(ConsoleContext& ctx) {
    ctx.state.shown = {};
    ShowReadingLooks(ctx);
}

void JudgePendingPoll(ConsoleContext& ctx) {
    // A silent load turns the indicator amber; the values' looks follow their own age.
    if (ctx.state.health.JudgePendingPoll()) ShowLinkState(ctx, ctx.state.linkState);
}

// before is what shown held ahead of this reply, so comparing the two tells whether it wrote
// anything.
void OnReplyDecoded(ConsoleContext& ctx, const std::vector<GbkText>& fields,
                    const ShownReadings& before) {
    ConsoleState& s = ctx.state;
    if (s.health.CountDecoded(ctx.端口1.NowMs())) ShowLinkState(ctx, s.linkState);
    // The order of the operands matters: SettingsReplyEndsDoubt clears warnings as it goes, so it
    // must not run for a reply to a measurements poll.
    const bool doubtEnded = s.lastPollWasSettings && SettingsReplyEndsDoubt(s, fields);
    if (doubtEnded || before != s.shown) ShowReadingLooks(ctx);
}

// Replaces any warning already on the field, a held-back step's included.
void WarnOf(ConsoleContext& ctx, WarnedField field, CommandWarning warning) {
    std::optional<CommandWarning>& shown = WarningOn(ctx.state, field);
    shown = std::move(warning);
    ShowReadingLooks(ctx);
}

void ClearCommandWarning(ConsoleContext& ctx, WarnedField field) {
    std::optional<CommandWarning>& shown = WarningOn(ctx.state, field);
    // A held-back step's red is left for the next settings reply to end.
    if (!shown || shown->heldBack) return;
    shown.reset();
    ShowReadingLooks(ctx);
}

// The limit is inclusive: at a maxAge of 1200 ms a reading 1200 ms old is still fresh and one of
// 1201 is not. A value never read on this link is not fresh, nor is anything while the link is not
// connected. Warnings play no part.
FreshTexts ReadingsFresh(const ConsoleContext& ctx, std::chrono::milliseconds maxAge) {
    const ShownReadings& r = ctx.state.shown;
    const auto young = [&](const std::optional<std::int64_t>& at) {
        const auto age = AgeOf(ctx, at);
        return ctx.state.linkState == LinkState::Connected && age && *age <= maxAge;
    };
    return {young(r.setValueAtMs), young(r.readoutsAtMs)};
}

}  // namespace pelmora
