#pragma once

// Makes the line misbehave on purpose: requests refused, replies left out, broken, sent from
// another unit, late, trailed by stray bytes, or led by one as an RS-485 adapter does.

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <span>

#include "loadsim/Ratings.h"
#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

struct FaultOptions {
    double dropChance = 0;
    double corruptChance = 0;
    double wrongUnitChance = 0;
    double exceptionChance = 0;
    double strayChance = 0;
    double strayByteChance = 0;
    std::chrono::milliseconds delay{0};
    // The byte that leads a reply, and the pause after it.
    std::uint8_t strayByteValue = 0x00;
    std::chrono::microseconds strayBytePause = kStrayBytePause;
    // Every write refused with this exception code: every unit's, or this unit's alone.
    std::optional<std::uint8_t> rejectWritesCode = std::nullopt;
    std::optional<std::uint8_t> rejectWritesUnit = std::nullopt;
    // Every write left unanswered and without effect.
    bool ignoreWrites = false;
    // Every write answered with its echo, as if done, and without effect.
    bool echoWrites = false;
};

// A slave that cannot serve a request says so with "slave device failure".
inline constexpr std::uint8_t kDeviceFailure = 0x04;

// What the load makes of a request addressed to it, before it acts on it.
struct Admission {
    enum class Handling { Serve, Refuse, Ignore, EchoOnly };
    Handling handling = Handling::Serve;
    // The exception code of a refusal.
    std::uint8_t exceptionCode = 0;
};

class FaultInjector {
  public:
    FaultInjector(const FaultOptions& options, std::mt19937_64& random);

    // A refused request is answered with an exception, an ignored one not at all, an echoed
    // one as if it had been done; none has any effect.
    Admission admit(std::span<const std::uint8_t> request);
    // What goes on the line for a reply; nothing when it is dropped.
    std::optional<Frame> apply(Frame reply);
    std::chrono::milliseconds delay() const { return options.delay; }
    // Whether this reply goes out after a stray 00 and a pause: a transceiver that turns
    // around puts one on the line before the reply.
    bool leadWithStrayByte() { return chance(options.strayByteChance); }
    std::uint8_t strayByteValue() const { return options.strayByteValue; }
    std::chrono::microseconds strayBytePause() const { return options.strayBytePause; }

  private:
    bool chance(double p);
    void sendFromAnotherUnit(Frame& reply);
    void corruptOneByte(Frame& reply);
    void appendStrayBytes(Frame& reply);

    FaultOptions options;
    std::mt19937_64& random;
};

}  // namespace pelmora::loadsim
