#pragma once

// The load as a Modbus RTU slave: one complete request in, the reply out.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "loadsim/RegisterBank.h"

namespace pelmora::loadsim {

using Frame = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kWriteSingleCoil = 0x05;
inline constexpr std::uint8_t kWriteSingleRegister = 0x06;
inline constexpr std::uint8_t kWriteMultipleCoils = 0x0F;
inline constexpr std::uint8_t kWriteMultipleRegisters = 0x10;
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalDataAddress = 0x02;
inline constexpr std::uint8_t kIllegalDataValue = 0x03;

// The full length of a request by its first bytes, when its function is one whose length is
// known; nothing while that cannot be told yet or for other functions.
std::optional<std::size_t> ExpectedRequestLength(std::span<const std::uint8_t> head);

// Write Single and Multiple Coils and Registers.
bool IsWriteFunction(std::uint8_t function);

// A request that the unit answers: whole, its CRC right and addressed to it.
bool AddressedTo(std::span<const std::uint8_t> request, std::uint8_t unit);

// The exception reply to a request for the function: its code with the high bit set.
Frame ExceptionReply(std::uint8_t unit, std::uint8_t function, std::uint8_t code);

// Reads of holding (0x03) and input (0x04) registers, a write of one holding register (0x06,
// answered with its echo), an exception for anything else. A request with a bad CRC or for
// another unit gets no reply at all.
std::optional<Frame> AnswerRequest(std::span<const std::uint8_t> request, std::uint8_t unit,
                                   RegisterBank& bank);

}  // namespace pelmora::loadsim
