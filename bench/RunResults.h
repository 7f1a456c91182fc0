#pragma once

// What the driver reads back: a polling run's report and the virtual load's trace, and the
// reply-to-window times that follow from the two.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PollRun.h"

namespace pelmora::bench {

struct ThreadLine {
    std::string name;
    double cpuMs = 0;
    double voluntarySwitches = 0;
};

struct PollRunResult {
    std::map<std::string, double> values;  // window_ms, cpu_ms, voluntary, peak_rss_kb, ...
    std::vector<ThreadLine> threads;
    std::vector<DecodedReply> decoded;

    double value(const std::string& key) const;
};

std::optional<PollRunResult> ReadPollRunResult(const std::string& path);

// The load's replies to the two reads, each at the time its last byte was written.
std::vector<DecodedReply> ReadTraceReplies(const std::string& path);

struct Latencies {
    std::vector<double> ms;  // sorted
    int unmatched = 0;       // decodes with no reply just before them
};

// Pairs every decode with the reply of its kind that ended last before it.
Latencies MatchReplies(const std::vector<DecodedReply>& replies,
                       const std::vector<DecodedReply>& decoded);

// Nearest rank; 0 for no values.
double Percentile(const std::vector<double>& sorted, double p);

}  // namespace pelmora::bench
