/*
 * Carries a polling run from its command line to its report file. The parsed options and the
 * connect time fix the run's moments as absolute clock times, and the program that polls fills a
 * report as those moments pass. Once the plan calls the report complete, it is written as text
 * lines, each a key followed by its values, with usage given as the difference between the two
 * samples.
 */
#include "PollRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>

namespace pelmora::bench {
namespace {

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --out FILE [--warmup S] [--window S] [--replies N] [--device PATH]\n",
                 program);
    std::exit(2);
}

// The whole text must be a number that is not negative: "1.5" passes, while "5s" ends in the usage
// message because parsing stops at the s.
double Number(const char* program, const char* text) {
    char* end = nullptr;
    const double s = std::strtod(text, &end);
    if (end == text || *end != '\0' || s < 0) Usage(program);
    return s;
}

// Threads that began inside the window count from zero.
ThreadUsage Delta(const ThreadUsage& end, const std::vector<ThreadUsage>& before) {
    // Threads are matched by id, since several may carry the same name.
    ThreadUsage d = end;
    const auto it = std::find_if(before.begin(), before.end(),
                                 [&](const ThreadUsage& t) { return t.tid == end.tid; });
    if (it != before.end()) {
        d.cpuMs -= it->cpuMs;
        d.voluntarySwitches -= it->voluntarySwitches;
        d.involuntarySwitches -= it->involuntarySwitches;
    }
    return d;
}

}  // namespace

PollRunOptions ParsePollRunOptions(int argc, char** argv) {
    PollRunOptions o;
    // Arguments are taken in pairs, so a last option without its value ends in the usage message.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) Usage(argv[0]);
        const std::string_view key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--warmup") {
            o.warmupMs = Number(argv[0], value) * 1e3;
        } else if (key == "--window") {
            o.windowMs = Number(argv[0], value) * 1e3;
        } else if (key == "--replies") {
            o.replies = static_cast<int>(Number(argv[0], value));
        } else if (key == "--out") {
            o.out = value;
        } else if (key == "--device") {
            o.device = value;
        } else {
            Usage(argv[0]);
        }
    }
    if (o.out.empty()) Usage(argv[0]);
    return o;
}

PollRunPlan::PollRunPlan(const PollRunOptions& options, double connectedAtMs)
    : replies_(options.replies),
      windowStartMs_(connectedAtMs + options.warmupMs),
      windowEndMs_(windowStartMs_ + options.windowMs) {
    // One reply per 600 ms poll, with room for a slow start.
    const double collectMs = options.replies * 600.0;
    // With the defaults, 500 replies need 300000 ms, more than the 60000 ms window, so the
    // deadline is 300000 * 1.2 + 10000 = 370000 ms after the window opens.
    deadlineMs_ = windowStartMs_ + std::max(options.windowMs, collectMs) * 1.2 + 10000;
}

bool PollRunPlan::complete(const PollRunReport& report) const {
    // The end time stays 0 until the closing sample is taken, so enough replies alone do not
    // complete a run.
    return report.windowEnd.atMs > 0 && static_cast<int>(report.decoded.size()) >= replies_;
}

bool WritePollRunReport(const std::string& path, const PollRunReport& report) {
    std::ofstream out(path);
    // The default six digits would round a clock time such as 123456789.25 ms to 1.23457e+08.
    out.precision(15);
    const UsageSample& a = report.windowStart;
    const UsageSample& b = report.windowEnd;
    out << "window_ms " << b.atMs - a.atMs << '\n'
        << "cpu_ms " << b.cpuMs - a.cpuMs << '\n'
        << "voluntary " << b.voluntarySwitches - a.voluntarySwitches << '\n'
        << "involuntary " << b.involuntarySwitches - a.involuntarySwitches << '\n'
        << "peak_rss_kb " << report.peakRssKb << '\n';
    for (const auto& [key, value] : report.extras) out << key << ' ' << value << '\n';
    // Only threads alive at the closing sample are listed; one that ended earlier has no line.
    for (const ThreadUsage& end : b.threads) {
        const ThreadUsage d = Delta(end, a.threads);
        out << "thread " << d.name << ' ' << d.cpuMs << ' ' << d.voluntarySwitches << ' '
            << d.involuntarySwitches << '\n';
    }
    for (const DecodedReply& r : report.decoded) {
        out << "decoded " << r.atMs << ' ' << r.function << '\n';
    }
    // Flushing first lets a failed last write show in the result, as a failed open does.
    return static_cast<bool>(out.flush());
}

}  // namespace pelmora::bench
