/*
 * Turns the report and the trace of a polling run into reply-to-window times. ReadPollRunResult
 * yields the decodes and ReadTraceReplies the load's replies; MatchReplies pairs the two lists by
 * time, so both must be stamped by the same clock, and Percentile reads a figure from the sorted
 * result.
 */
#include "RunResults.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace pelmora::bench {
namespace {

// A decode comes well within one poll period of its reply.
constexpr double kMaxMatchMs = 300;

}  // namespace

double PollRunResult::value(const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? 0 : it->second;
}

std::optional<PollRunResult> ReadPollRunResult(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    PollRunResult result;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "thread") {
            ThreadLine t;
            fields >> t.name >> t.cpuMs >> t.voluntarySwitches;
            result.threads.push_back(t);
        } else if (key == "decoded") {
            DecodedReply r;
            fields >> r.atMs >> r.function;
            result.decoded.push_back(r);
        } else if (!key.empty()) {
            fields >> result.values[key];
        }
    }
    return result;
}

std::vector<DecodedReply> ReadTraceReplies(const std::string& path) {
    std::vector<DecodedReply> replies;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double at = 0;
        std::string direction;
        fields >> at >> direction;
        if (direction != "tx") continue;
        std::vector<int> bytes;
        std::string hex;
        while (fields >> hex) bytes.push_back(std::stoi(hex, nullptr, 16));
        // A whole read reply is 29 bytes: unit, function 3 or 4, the count 24, 24 data bytes and
        // two of CRC. Other traffic is left out.
        if (bytes.size() == 29 && (bytes[1] == 3 || bytes[1] == 4) && bytes[2] == 24) {
            replies.push_back({at, bytes[1]});
        }
    }
    return replies;
}

// Both lists must be in time order, since next only moves forward. Only the last reply before a
// decode is tried, and only once: with one reply at 100 ms, decodes of its function at 112 and 130
// give a latency of 12 and one unmatched.
Latencies MatchReplies(const std::vector<DecodedReply>& replies,
                       const std::vector<DecodedReply>& decoded) {
    Latencies out;
    std::size_t next = 0;
    std::size_t used = 0;  // replies before this one have been paired already
    for (const DecodedReply& d : decoded) {
        while (next < replies.size() && replies[next].atMs < d.atMs) ++next;
        const bool found = next > used && replies[next - 1].function == d.function &&
                           d.atMs - replies[next - 1].atMs < kMaxMatchMs;
        if (found) {
            out.ms.push_back(d.atMs - replies[next - 1].atMs);
            used = next;
        } else {
            ++out.unmatched;
        }
    }
    std::sort(out.ms.begin(), out.ms.end());
    return out;
}

// p runs from 0 to 100. For p = 95 and 10 values the rank is 9.5, rounded up to 10, so index 9;
// the clamp lifts rank 0 to 1 when p is 0.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace pelmora::bench
