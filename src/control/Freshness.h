#pragma once

// How current the window's readings are, and how the window shows it: the indicator turns
// amber when the load falls silent while connected; a value's colour follows the age of the
// reply that wrote it (amber, then grey, and grey when not read on this link); 设定值 and
// ONOFF turn red while a command about them is in doubt.

#include <chrono>
#include <string>
#include <vector>

#include "control/ConsoleContext.h"
#include "logging/LogRecord.h"
#include "text/GbkText.h"

namespace pelmora {

// Sets the link state and the indicator's colour for it.
void ShowLinkState(ConsoleContext& ctx, LinkState state);
// Nothing shown counts as read any more, and the window shows it: when a link begins or ends.
void ForgetReadings(ConsoleContext& ctx);

// The next poll is due: the one before it is judged, and the indicator tells a silent load.
void JudgePendingPoll(ConsoleContext& ctx);
// A reply answered the last poll and has been decoded into the window; before is what had
// been read until then.
void OnReplyDecoded(ConsoleContext& ctx, const std::vector<GbkText>& fields,
                    const ShownReadings& before);

// Which field a command's doubt is shown on.
enum class WarnedField { SetValue, OnOff };

// Red field with this tooltip (UTF-8), until cleared.
void WarnOf(ConsoleContext& ctx, WarnedField field, CommandWarning warning);
// A confirmed command about field: the doubt about an earlier one is over; a step held back
// stays red.
void ClearCommandWarning(ConsoleContext& ctx, WarnedField field);

// Brings the colours and tooltips of the value fields up to date with the state and the ages
// of their readings, and has the age timer call again when the next look is due.
void ShowReadingLooks(ConsoleContext& ctx);
// The tooltips of 设定值 and ONOFF as the state has them now (UTF-8); empty for none.
std::string SetValueToolTip(const ConsoleContext& ctx);
std::string OnOffToolTip(const ConsoleState& state);

// What a log record may show: connected, and each value it takes read on this link within
// maxAge.
FreshTexts ReadingsFresh(const ConsoleContext& ctx, std::chrono::milliseconds maxAge);

}  // namespace pelmora
