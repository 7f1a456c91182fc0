#include "loadsim/FaultInjector.h"

namespace pelmora::loadsim {
namespace {

constexpr int kMaxStrayBytes = 4;

}  // namespace

FaultInjector::FaultInjector(const FaultOptions& options, std::mt19937_64& random)
    : options(options), random(random) {}

bool FaultInjector::chance(double p) {
    if (p <= 0) return false;
    return std::bernoulli_distribution(std::min(p, 1.0))(random);
}

std::optional<Frame> FaultInjector::apply(Frame reply) {
    if (chance(options.dropChance)) return std::nullopt;
    if (chance(options.corruptChance)) {
        // Any non-zero change of the last CRC byte breaks the CRC.
        reply.back() ^=
            static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
    }
    if (chance(options.strayChance)) {
        const int extra = std::uniform_int_distribution<int>(1, kMaxStrayBytes)(random);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < extra; ++i) reply.push_back(static_cast<std::uint8_t>(byte(random)));
    }
    return reply;
}

}  // namespace pelmora::loadsim
