#pragma once

// Whoever drives the load through the console besides the operator (a test program) hears
// here of every block decoded, every command judged and every change of the link, on the UI
// thread, without the console knowing what it does with them.

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/CommandReply.h"
#include "protocol/Frames.h"

namespace pelmora {

using BlockRegisters = std::array<std::uint16_t, 12>;

class LoadWatcher {
  public:
    virtual ~LoadWatcher() = default;

    // A reply to a poll was decoded: the settings block (holding registers) or the
    // measurements (input registers).
    virtual void BlockDecoded(bool settings, const BlockRegisters& registers) = 0;
    // A command's frame went out and was judged; nothing when it could not be sent.
    virtual void CommandJudged(const CommandFrame& frame,
                               std::optional<CommandVerdict> verdict) = 0;
    // Commands that waited will not be sent: an off went ahead of them, or the link ended.
    virtual void CommandsDropped() = 0;
    // The port was opened (a connect, a device that came back) or the link ended.
    virtual void LinkOpened() = 0;
    virtual void LinkEnded(bool lost) = 0;
    // The console is about to close the link on purpose: true when an input switched on by
    // the program must be switched off first.
    [[nodiscard]] virtual bool LinkClosing() = 0;
};

}  // namespace pelmora
