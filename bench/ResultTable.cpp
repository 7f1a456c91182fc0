/*
 * Prints the collected results as a table with a column for each master, a goal and a verdict,
 * followed by two smaller tables of CPU and wake-ups by thread. Each group of rows works out its
 * figures from the raw results, formats them to text and hands them to one row printer, which
 * keeps the columns aligned. Usage figures are divided by the number of poll cycles in the window
 * where a cost per poll is wanted.
 */
#include "ResultTable.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace pelmora::bench {
namespace {

constexpr double kPollPeriodMs = 600;
// A 29-byte reply is 290 bits at 9600 baud (8N1: ten bits a character).
constexpr double kReplyWireMs = 29 * 10 * 1000.0 / 9600;
// 9600 bits a second at ten bits a byte.
constexpr double kLineBytesPerSecond = 960;
// Every reader of this line wakes once per byte: the load writes a reply's 29 bytes one
// character time apart. Beyond that a thread may wake a few times a poll.
constexpr double kBytesPerCycle = 29;
// Together with the 29 bytes this allows a thread 32 wake-ups a cycle.
constexpr double kSpareWakeUps = 3;

// The arguments are doubles, so a format may use only floating-point conversions, with %.0f for
// counts. Arguments it does not use are ignored, and text beyond 95 characters is cut.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// The console beside the floor of its thread model and the single-threaded master.
struct Columns {
    std::string console;
    std::string floor;
    std::string reference;
};

// The widths are minimums: a longer text is printed whole and pushes the rest of its row to the
// right.
void Row(const std::string& measure, const Columns& values, const std::string& goal,
         const std::string& verdict) {
    std::printf("| %-34s | %-31s | %-22s | %-22s | %-28s | %-17s |\n", measure.c_str(),
                values.console.c_str(), values.floor.c_str(), values.reference.c_str(),
                goal.c_str(), verdict.c_str());
}

// Each run of dashes is two longer than the column width in Row, for the blanks beside the bars:
// 34 gives 36. Change both together.
void Rule() {
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(33, '-').c_str(),
                std::string(24, '-').c_str(), std::string(24, '-').c_str(),
                std::string(30, '-').c_str(), std::string(19, '-').c_str());
}

// A window of 60000 ms holds 100 cycles.
double PollCycles(const PollRunResult& r) {
    return r.value("window_ms") / kPollPeriodMs;
}

// The goal holds for each thread by itself, so the largest count is taken, not the sum: 3000
// switches over 100 cycles give 30.
double BusiestThreadWakeUps(const PollRunResult& r) {
    double most = 0;
    for (const ThreadLine& t : r.threads) most = std::max(most, t.voluntarySwitches);
    return most / PollCycles(r);
}

// Every link worker is named so; threads without a name of their own carry the harness's.
std::string ThreadLabel(const std::string& name) {
    if (name == "main") return "main (UI)";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (name == "pelmora-link" || name.rfind("pelmora-bench", 0) == 0) return "link worker";
    std::string label = name;
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

// Applies one measure to all three sides, in the order of the fields of Columns, so that a row's
// figures are worked out alike.
template <typename Measure>
Columns Each(const BenchResults& r, Measure measure) {
    return {measure(r.console), measure(r.floor), measure(r.reference)};
}

// The lower bound keeps an empty window from dividing by zero.
double CpuPerCycle(const PollRunResult& r) {
    return r.value("cpu_ms") / std::max(PollCycles(r), 1e-9);
}

void PollingRows(const BenchResults& r) {
    const PollRunResult& c = r.console.run;
    const double windowS = c.value("window_ms") / 1e3;
    // The bound keeps the ratio finite when the floor has no CPU time. 110 ms against 100 ms gives
    // 1.10, about the most that still meets the goal.
    const double toFloor = c.value("cpu_ms") / std::max(r.floor.run.value("cpu_ms"), 1e-9);
    const double toReference = c.value("cpu_ms") / std::max(r.reference.run.value("cpu_ms"), 1e-9);
    Row(Format("polling CPU user+system, %.0f s", windowS),
        Each(r,
             [](const PollSideResult& s) {
                 // The share is CPU time over elapsed time: 60 ms in a 60000 ms window is 0.10 %
                 // of one core.
                 return Format("%.1f ms (%.2f %% core)", s.run.value("cpu_ms"),
                               s.run.value("cpu_ms") / s.run.value("window_ms") * 100);
             }),
        "<= 1.10 x thread-model floor", Format("%.2f x ", toFloor) + Verdict(toFloor <= 1.10));
    // The ratio shown compares CPU over the whole windows, which equals the ratio per cycle when
    // the windows are equally long.
    Row("CPU per poll cycle",
        Each(r, [](const PollSideResult& s) { return Format("%.3f ms", CpuPerCycle(s.run)); }),
        "ratio to single-threaded", Format("%.1f x", toReference));
    Row("wake-ups (voluntary switches) / s",
        Each(r,
             [](const PollSideResult& s) {
                 return Format("%.1f", s.run.value("voluntary") / (s.run.value("window_ms") / 1e3));
             }),
        "", "");
    const double busiest = BusiestThreadWakeUps(c);
    // The three columns show the switches of the whole process, while the verdict looks at the
    // console's busiest thread alone. A column may therefore exceed 32 and the goal still be met.
    Row("wake-ups per poll cycle",
        Each(r,
             [](const PollSideResult& s) {
                 return Format("%.1f", s.run.value("voluntary") / PollCycles(s.run));
             }),
        "each thread <= 1 a byte + 3",
        Format("busiest %.1f ", busiest) + Verdict(busiest <= kBytesPerCycle + kSpareWakeUps));
    const double peakMb = c.value("peak_rss_kb") / 1024;
    Row("peak RSS while polling",
        Each(r,
             [](const PollSideResult& s) {
                 return Format("%.1f MB", s.run.value("peak_rss_kb") / 1024);
             }),
        "< 60 MB", Verdict(peakMb < 60));
    // This row and the next describe shown values of the console's window, so the other two
    // columns stay blank.
    Row("value repaints in the window", {Format("%.0f", c.value("value_paints_in_window")), "", ""},
        "painting included", "");
    Row("replies that changed a shown value",
        {Format("%.0f of %.0f", c.value("replies_changing_a_value"), c.value("replies")), "", ""},
        "", "");
}

// The latencies must be in ascending order, because the last one is printed as the maximum.
void LatencyRows(const BenchResults& r) {
    const std::vector<double>& c = r.console.latency.ms;
    const double median = Percentile(c, 50);
    const double p99 = Percentile(c, 99);
    // 290 bits at 9600 a second take 30.2 ms, the same for all three masters.
    const std::string wire = Format("%.1f ms", kReplyWireMs);
    Row("reply wire time (29 bytes, 9600)", {wire, wire, wire}, "", "");
    Row("last byte to window, median",
        Each(r,
             [](const PollSideResult& s) {
                 // Timing starts at the last byte, so the wire time is not part of this figure.
                 return Format("%.3f ms", Percentile(s.latency.ms, 50));
             }),
        "< 1 ms beyond the wire", Verdict(!c.empty() && median < 1));
    Row("last byte to window, p99",
        Each(r,
             [](const PollSideResult& s) {
                 return Format("%.3f ms", Percentile(s.latency.ms, 99));
             }),
        "< 5 ms beyond the wire", Verdict(!c.empty() && p99 < 5));
    Row("last byte to window, max",
        Each(r,
             [](const PollSideResult& s) {
                 return Format("%.3f ms", s.latency.ms.empty() ? 0 : s.latency.ms.back());
             }),
        "", "");
    // All three sides need 500 timed replies, since a percentile from a short run on one side
    // would make the comparison weak.
    const auto enough = [](const PollSideResult& s) { return s.latency.ms.size() >= 500; };
    Row("replies timed",
        Each(r,
             [](const PollSideResult& s) {
                 return Format("%.0f (%.0f unmatched)", static_cast<double>(s.latency.ms.size()),
                               s.latency.unmatched);
             }),
        ">= 500", Verdict(enough(r.console) && enough(r.floor) && enough(r.reference)));
}

void StartupRows(const StartupTimes& s) {
    const double median = Percentile(s.shownMs, 50);
    const std::string runs =
        Format("start to window shown, %.0f runs", static_cast<double>(s.shownMs.size()));
    // The range is read from the two ends of the list, so the times must be sorted. With no
    // successful run a dash is shown.
    Row(runs,
        {s.shownMs.empty()
             ? "-"
             : Format("%.0f ms (%.0f to %.0f)", median, s.shownMs.front(), s.shownMs.back()),
         "", ""},
        "< 300 ms", Verdict(!s.shownMs.empty() && s.failed == 0 && median < 300));
    Row("  of which start to main()", {Format("%.1f ms", Percentile(s.mainMs, 50)), "", ""}, "",
        "");
}

void MicroRows(const std::vector<MicroResult>& micro) {
    for (const MicroResult& m : micro) {
        // The name's prefix decides which column gets the rate.
        const bool reference = m.name.rfind("Reference", 0) == 0;
        const std::string rate = Format("%.2f MB/s", m.bytesPerSecond / 1e6);
        // One iteration is taken as one whole reply, so 1500 ns print as 1.50 us.
        const std::string perReply = Format("%.2f us / 29 bytes", m.nsPerIteration / 1e3);
        Row(m.name, {reference ? perReply : rate + ", " + perReply, "", reference ? rate : ""},
            "> 960 B/s (the line)",
            Format("%.0f x line ", m.bytesPerSecond / kLineBytesPerSecond) +
                Verdict(m.bytesPerSecond > kLineBytesPerSecond));
    }
}

// Sums over the threads that share one label.
struct ThreadGroup {
    int count = 0;
    double cpuMs = 0;
    double wakeUps = 0;
};

void ThreadRows(const char* master, const PollRunResult& run) {
    // A vector keeps the groups in the order their first thread was reported, where a map would
    // sort them by label.
    std::vector<std::pair<std::string, ThreadGroup>> groups;
    for (const ThreadLine& t : run.threads) {
        const std::string label = ThreadLabel(t.name);
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == label; });
        // Inserting may move the groups in memory, so the iterator is taken anew from the
        // insertion.
        if (it == groups.end()) it = groups.insert(groups.end(), {label, {}});
        ++it->second.count;
        it->second.cpuMs += t.cpuMs;
        // The wake-ups of a group add up: two workers at 20 a cycle show as 40, so this figure is
        // not the one held against the limit for each thread.
        it->second.wakeUps += t.voluntarySwitches / PollCycles(run);
    }
    std::printf("\n%s threads over the usage window:\n", master);
    std::printf("| %-22s | %-12s | %-24s |\n", "thread", "CPU", "wake-ups per poll cycle");
    for (const auto& [label, g] : groups) {
        const std::string name = g.count > 1 ? label + Format(" (x%.0f)", g.count) : label;
        std::printf("| %-22s | %9.1f ms | %24.1f |\n", name.c_str(), g.cpuMs, g.wakeUps);
    }
}

}  // namespace

// The heading goes through the same row printer as the data, which gives it the same widths. The
// thread tables come last and leave out the single-threaded master, which has no threads to tell
// apart.
void PrintResultTable(const BenchResults& results) {
    std::printf("\n");
    Row("measure", {"console", "thread-model floor", "single-threaded"}, "goal", "result");
    Rule();
    PollingRows(results);
    LatencyRows(results);
    StartupRows(results.startup);
    MicroRows(results.micro);
    ThreadRows("console", results.console.run);
    ThreadRows("thread-model floor", results.floor.run);
}

}  // namespace pelmora::bench
