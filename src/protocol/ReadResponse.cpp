/*
 * Checks raw reply bytes and, separately, reads register values from a reply already split into
 * decimal field texts. CheckResponse judges a finished buffer and CouldBeginResponse a partial
 * one. RegisterValue checks no CRC or address, so verifying the reply is up to the caller.
 */
#include "protocol/ReadResponse.h"

#include "protocol/Crc.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

std::int32_t FieldValue(const std::vector<GbkText>& fields, int position) {
    if (position < 1 || static_cast<std::size_t>(position) > fields.size()) return 0;
    return ParseInteger(fields[static_cast<std::size_t>(position) - 1]);
}

}  // namespace

ReplyCheck CheckResponse(std::span<const std::uint8_t> bytes, std::uint8_t unit) {
    // The length goes first: it guarantees that bytes[0] exists when the address is compared
    // below.
    if (bytes.size() != static_cast<std::size_t>(ResponseLength)) return ReplyCheck::WrongLength;
    if (!EndsWithCrc(bytes)) return ReplyCheck::BadCrc;
    if (bytes[0] != unit) return ReplyCheck::OtherUnit;
    return ReplyCheck::Verified;
}

bool CouldBeginResponse(std::span<const std::uint8_t> bytes, std::uint8_t unit) {
    constexpr std::uint8_t kBlockBytes = 2 * kRegistersPerBlock;
    if (!bytes.empty() && bytes[0] != unit) return false;
    if (bytes.size() > 1 && bytes[1] != kReadHoldingRegisters && bytes[1] != kReadInputRegisters) {
        return false;
    }
    return bytes.size() <= 2 || bytes[2] == kBlockBytes;
}

bool IsVerifiedResponse(std::span<const std::uint8_t> bytes) {
    return CheckResponse(bytes) == ReplyCheck::Verified;
}

double RegisterValue(const std::vector<GbkText>& fields, int n) {
    if (n < 0 || n >= kRegistersPerBlock) return 0;
    // Register 1 is fields 6 and 7: texts "1" and "44" give 1 * 256 + 44 = 300.
    return static_cast<double>(FieldValue(fields, 4 + 2 * n)) * 256.0 +
           static_cast<double>(FieldValue(fields, 5 + 2 * n));
}

}  // namespace pelmora
