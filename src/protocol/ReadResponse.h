#pragma once

// The load's 29-byte reply to either read request, and what the console trusts of it.

#include <cstdint>
#include <span>
#include <vector>

#include "text/GbkText.h"

namespace pelmora {

inline constexpr std::int32_t ResponseLength = 29;
inline constexpr std::uint8_t kLoadUnit = 1;
inline constexpr std::uint8_t kReadHoldingRegisters = 0x03;
inline constexpr std::uint8_t kReadInputRegisters = 0x04;
inline constexpr int kRegistersPerBlock = 12;

// Field positions (counted from 1) of the low bytes of registers 1 and 2.
inline constexpr int kModeField = 7;
inline constexpr int kInputStateField = 9;
inline constexpr int kFunctionCodeField = 2;

// What the check of a reply found, the first fault found naming it. A corrupted address byte
// breaks the CRC, so only a reply intact on the wire counts as another unit's.
enum class ReplyCheck { Verified, WrongLength, BadCrc, OtherUnit };

// A reply is trusted only when it is ResponseLength bytes from the unit asked and bytes 28 and
// 29, low byte first, are the CRC of bytes 1 to 27.
ReplyCheck CheckResponse(std::span<const std::uint8_t> bytes, std::uint8_t unit = kLoadUnit);
// Whether bytes, as far as they go, could be the start of a reply that checks: the unit asked,
// a read function and a byte count of 24.
bool CouldBeginResponse(std::span<const std::uint8_t> bytes, std::uint8_t unit = kLoadUnit);
bool IsVerifiedResponse(std::span<const std::uint8_t> bytes);

// The value of register n (0..11) from the decimal field texts of a reply: field 4 + 2n is
// the high byte, field 5 + 2n the low byte. A missing field, and any n outside 0..11, reads
// as 0.
double RegisterValue(const std::vector<GbkText>& fields, int n);

}  // namespace pelmora
