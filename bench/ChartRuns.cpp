/*
 * Starts four chart harnesses at once, each with a virtual load and a home of its own, then waits
 * for them in turn and prints what they used. Running them together lets them share the same
 * conditions on the machine, which the comparison needs. The closed chart's run is the yardstick:
 * the table divides each run's CPU time by it. Rows are printed only when every run came to its
 * end.
 */
#include "ChartRuns.h"

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "VirtualLoad.h"

namespace pelmora::bench {
namespace {

constexpr double kPollCycleMs = 1200;  // both blocks, one measurement reply
constexpr double kMostExtra = 1.2;     // the chart may add a fifth

// The chart name serves twice, as the value of --chart and in the name of the home directory, so
// no two sides may share one.
struct Side {
    const char* chart = "";
    std::unique_ptr<VirtualLoad> load;
    QProcess harness;
    QString report;
};

bool Start(Side& side, const QString& root, double windowS) {
    const QString home = root + QStringLiteral("/chart-") + QString::fromLatin1(side.chart);
    side.load = StartVirtualLoad(home);
    if (!side.load) return false;
    side.report = home + QStringLiteral("/report.txt");
    // The 5 s of warm-up appear again in RunChartPolling's estimate and time limit, so the three
    // must change together.
    const QStringList args{QStringLiteral("--chart"),   QString::fromLatin1(side.chart),
                           QStringLiteral("--warmup"),  QStringLiteral("5"),
                           QStringLiteral("--window"),  QString::number(windowS),
                           QStringLiteral("--replies"), QStringLiteral("0"),
                           QStringLiteral("--out"),     side.report};
    return StartChild(side.harness, QStringLiteral(PELMORA_BENCH_CHART), args,
                      EnvironmentWithHome(home));
}

bool Finish(Side& side, int timeoutMs, PollRunResult& result) {
    const bool ok = FinishChild(side.harness, timeoutMs);
    side.load->stop();
    const auto report = ReadPollRunResult(side.report.toStdString());
    if (!ok || !report) return false;
    result = *report;
    return true;
}

// A 60,000 ms window holds 60,000 / 1,200 = 50 cycles, so 3,000 ms of CPU come to 60 ms each. The
// tiny lower bound avoids a division by zero.
double CpuPerCycle(const PollRunResult& r) {
    return r.value("cpu_ms") / std::max(r.value("window_ms") / kPollCycleMs, 1e-9);
}

void Line(const char* run, const PollRunResult& r, const PollRunResult& closed, bool judged) {
    // 1,150 ms against 1,000 ms closed gives 1.15 and meets the goal; 1,300 ms gives 1.3 and
    // misses it.
    const double ratio = r.value("cpu_ms") / std::max(closed.value("cpu_ms"), 1e-9);
    const std::string verdict = !judged ? "" : ratio <= kMostExtra ? "met" : "MISSED";
    std::printf("| %-34s | %9.1f ms | %9.3f ms | %7.2f x | %8.0f | %7.1f MB | %-7s |\n", run,
                r.value("cpu_ms"), CpuPerCycle(r), ratio, r.value("chart_paints_in_window"),
                r.value("peak_rss_kb") / 1024, verdict.c_str());
}

}  // namespace

ChartRuns RunChartPolling(const QString& root, double windowS) {
    std::fprintf(stderr,
                 "chart: the console with a day of readings, chart closed and open, "
                 "about %.0f s\n",
                 5 + windowS);
    ChartRuns runs;
    std::array<Side, 4> sides;
    sides[0].chart = "closed";
    sides[1].chart = "open";
    sides[2].chart = "all";
    sides[3].chart = "cursors";
    bool started = true;
    for (Side& side : sides) started = Start(side, root, windowS) && started;
    // For a 60 s window this is 5 + 90 + 60 = 155 s, so 155,000 ms.
    const int timeoutMs = static_cast<int>((5 + windowS * 1.5 + 60) * 1000);
    bool finished = true;
    // Finish stands to the left of && so that it is called for each side even after an earlier run
    // failed.
    finished = Finish(sides[0], timeoutMs, runs.closed) && finished;
    finished = Finish(sides[1], timeoutMs, runs.open) && finished;
    finished = Finish(sides[2], timeoutMs, runs.all) && finished;
    finished = Finish(sides[3], timeoutMs, runs.cursors) && finished;
    runs.ran = started && finished;
    return runs;
}

void PrintChartTable(const ChartRuns& runs) {
    std::printf(
        "\nthe console polling with 72,000 readings held (goal: chart open <= %.1f x "
        "closed):\n",
        kMostExtra);
    std::printf("| %-34s | %-12s | %-12s | %-9s | %-8s | %-10s | %-7s |\n", "chart window", "CPU",
                "per cycle", "vs closed", "paints", "peak RSS", "result");
    if (!runs.ran) {
        std::printf("| did not run to the end; see the messages above |\n");
        return;
    }
    // Measured against itself as the base row, so it gets no verdict.
    Line("never opened", runs.closed, runs.closed, false);
    Line("open, 10 minutes following", runs.open, runs.closed, true);
    Line("open, all 24 hours following", runs.all, runs.closed, true);
    Line("all 24 hours, cursors A and B set", runs.cursors, runs.closed, true);
}

}  // namespace pelmora::bench
