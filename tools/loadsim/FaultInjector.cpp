#include "loadsim/FaultInjector.h"

#include "protocol/Crc.h"

namespace pelmora::loadsim {
namespace {

constexpr int kMaxStrayBytes = 4;
constexpr int kLastUnit = 247;

}  // namespace

FaultInjector::FaultInjector(const FaultOptions& options, std::mt19937_64& random)
    : options(options), random(random) {}

bool FaultInjector::chance(double p) {
    if (p <= 0) return false;
    return std::bernoulli_distribution(std::min(p, 1.0))(random);
}

Admission FaultInjector::admit(std::span<const std::uint8_t> request) {
    if (IsWriteFunction(request[1])) {
        if (options.ignoreWrites) return {Admission::Handling::Ignore};
        if (options.echoWrites) return {Admission::Handling::EchoOnly};
        const bool rejecting =
            !options.rejectWritesUnit || request[0] == *options.rejectWritesUnit;
        if (options.rejectWritesCode && rejecting) {
            return {Admission::Handling::Refuse, *options.rejectWritesCode};
        }
    }
    if (chance(options.exceptionChance)) {
        return {Admission::Handling::Refuse, kDeviceFailure};
    }
    return {};
}

std::optional<Frame> FaultInjector::apply(Frame reply) {
    if (chance(options.dropChance)) return std::nullopt;
    if (chance(options.wrongUnitChance)) sendFromAnotherUnit(reply);
    if (chance(options.corruptChance)) corruptOneByte(reply);
    if (chance(options.strayChance)) appendStrayBytes(reply);
    return reply;
}

// A whole, valid reply but for the address, so that only a master's unit check can tell.
void FaultInjector::sendFromAnotherUnit(Frame& reply) {
    const int own = reply.front();
    int other = std::uniform_int_distribution<int>(1, kLastUnit - 1)(random);
    if (other >= own) ++other;
    Frame body(reply.begin(), reply.end() - 2);
    body.front() = static_cast<std::uint8_t>(other);
    reply = WithCrc(std::move(body));
}

// Any byte may go, data included: a master that skipped the CRC would show a wrong value.
// The CRC catches every change within one byte, so the reply is always detectably broken.
void FaultInjector::corruptOneByte(Frame& reply) {
    const auto at = std::uniform_int_distribution<std::size_t>(0, reply.size() - 1)(random);
    reply[at] ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
}

void FaultInjector::appendStrayBytes(Frame& reply) {
    const int extra = std::uniform_int_distribution<int>(1, kMaxStrayBytes)(random);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < extra; ++i) reply.push_back(static_cast<std::uint8_t>(byte(random)));
}

}  // namespace pelmora::loadsim
