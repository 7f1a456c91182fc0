#pragma once

// How current the window's readings are, and how the window shows it: the indicator turns
// amber and every value grey when the load falls silent while connected, and both come back
// with the next decoded reply; 设定值 turns red while a command is in doubt.

#include "control/ConsoleContext.h"

namespace pelmora {

// Sets the link state and the indicator's colour for it.
void ShowLinkState(ConsoleContext& ctx, LinkState state);
// Nothing shown counts as read any more: at a connect, and when the load falls silent.
void ForgetReadings(ConsoleContext& ctx);

// The next poll is due: the one before it is judged, and the readings turn stale after too
// many without a decoded reply.
void JudgePendingPoll(ConsoleContext& ctx);
// A reply answered the last poll and has been decoded into the window.
void OnReplyDecoded(ConsoleContext& ctx);

// Red 设定值 with this tooltip (UTF-8), until cleared.
void WarnOfSetValue(ConsoleContext& ctx, SetValueWarning warning);
// A confirmed command: the doubt about an earlier one is over; a step held back stays red.
void ClearCommandWarning(ConsoleContext& ctx);

// What a log record may show: connected, and every value it takes read since the connect and
// since the load last fell silent.
bool ReadingsFresh(const ConsoleState& state);

}  // namespace pelmora
