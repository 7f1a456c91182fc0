#pragma once

// The load's trace file as the tests read it.

#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::loadsim::test {

std::vector<std::string> TraceLines(const std::filesystem::path& path);

// A "note" line of the trace: the time in milliseconds and the words after "note".
struct TraceNote {
    double ms;
    std::string what;
};
std::vector<TraceNote> TraceNotes(const std::filesystem::path& path);

}  // namespace pelmora::loadsim::test
