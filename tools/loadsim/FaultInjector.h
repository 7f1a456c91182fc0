#pragma once

// Makes the line misbehave on purpose: requests refused, replies left out, broken, sent from
// another unit, late, trailed by stray bytes, or led by one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <span>

#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

struct FaultOptions {
    double dropChance = 0;
    double corruptChance = 0;
    double wrongUnitChance = 0;
    double exceptionChance = 0;
    double strayChance = 0;
    std::chrono::milliseconds delay{0};
    // A byte sent ahead of every reply, a pause after it, as an RS-485 adapter may send one
    // when its transceiver turns around.
    std::optional<std::uint8_t> leadByte = std::nullopt;
    std::chrono::milliseconds leadPause{5};
    // Every write refused with this exception code: every unit's, or this unit's alone.
    std::optional<std::uint8_t> rejectWritesCode = std::nullopt;
    std::optional<std::uint8_t> rejectWritesUnit = std::nullopt;
    // Every write left unanswered and without effect.
    bool ignoreWrites = false;
};

// A slave that cannot serve a request says so with "slave device failure".
inline constexpr std::uint8_t kDeviceFailure = 0x04;

// What the load makes of a request addressed to it, before it acts on it.
struct Admission {
    enum class Handling { Serve, Refuse, Ignore };
    Handling handling = Handling::Serve;
    // The exception code of a refusal.
    std::uint8_t exceptionCode = 0;
};

class FaultInjector {
  public:
    FaultInjector(const FaultOptions& options, std::mt19937_64& random);

    // A refused request is answered with an exception, an ignored one not at all; neither has
    // any effect.
    Admission admit(std::span<const std::uint8_t> request);
    // What goes on the line for a reply; nothing when it is dropped.
    std::optional<Frame> apply(Frame reply);
    std::chrono::milliseconds delay() const { return options.delay; }
    std::optional<std::uint8_t> leadByte() const { return options.leadByte; }
    std::chrono::milliseconds leadPause() const { return options.leadPause; }

  private:
    bool chance(double p);
    void sendFromAnotherUnit(Frame& reply);
    void corruptOneByte(Frame& reply);
    void appendStrayBytes(Frame& reply);

    FaultOptions options;
    std::mt19937_64& random;
};

}  // namespace pelmora::loadsim
