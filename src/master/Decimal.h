#pragma once

// Register values are whole numbers of a unit's tenths or hundredths; these convert them to
// and from decimal texts exactly, without passing through a binary fraction.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>


namespace pelmora::ctl {

enum class DecimalError { NotANumber, Negative, TooManyDecimals, TooLarge };

// "12.34" for 1234 with 2 decimals, "35" for 35 with none.
std::string DecimalText(std::uint32_t raw, int decimals);

// The raw value of "12.5" with 2 decimals is 1250. Digits with at most one point; no sign,
// no exponent: a value's text is a number of the register's steps or it is refused. A minus
// before such a number is named for what it is: a negative value.
std::variant<std::uint64_t, DecimalError> ParseDecimal(std::string_view text, int decimals);

}  // namespace pelmora::ctl
