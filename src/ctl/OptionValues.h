#pragma once

// Typed values of the options, each refused with a usage failure that names the option.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ctl/CommandLine.h"
#include "master/LoadRegisters.h"
#include "programs/Quantities.h"

namespace pelmora::ctl {


// Readings closer together than this would crowd the line: two 29-byte replies take 70 ms.
inline constexpr double kShortestInterval = 0.2;

// No time an option takes is longer: beyond it a count of nanoseconds would overflow soon
// (at 292 years), and nobody means a watch or a discharge of more than a month.
inline constexpr double kLongestSeconds = 30 * 24 * 3600.0;


// The device of --port N (through the ports directory) or --device PATH: exactly one.
std::string DeviceFrom(const Arguments& args);
// The device as named for a session that reopens it: the link COM<n> itself where --port N
// has one (followed afresh on each reopen), else as DeviceFrom.
std::string DeviceNameFrom(const Arguments& args);
int UnitFrom(const Arguments& args);

std::optional<double> SecondsFrom(const Arguments& args, std::string_view option, double least);
std::chrono::nanoseconds Nanoseconds(double seconds);
std::optional<long> WholeFrom(const Arguments& args, std::string_view option, long least,
                              long most);
std::optional<double> NumberFrom(const Arguments& args, std::string_view option, double least,
                                 double most);

// A file that cannot be written is found before the load is touched: CtlFailure(OutputFailed).
void CheckWritable(const std::optional<std::string>& path);

// Fails unless at most one of the options is given.
void AtMostOneOf(const Arguments& args, std::initializer_list<std::string_view> options);

}  // namespace pelmora::ctl
