// Runs every benchmark and prints one table: the micro benchmarks, start-up, then the console
// and the two reference masters polling their own virtual loads side by side.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ChartRuns.h"
#include "ChildProcess.h"
#include "ResultTable.h"
#include "VirtualLoad.h"

namespace pelmora::bench {
namespace {

struct Settings {
    double windowS = 60;
    int replies = 500;
    bool chartOnly = false;
};

// --window S and --replies N shorten a run for a quick look; the goals are judged on the
// defaults. --chart-only runs the chart window's runs alone.
Settings ParseSettings(QStringList args) {
    Settings s;
    // Taken out before the pairs are read, so the flag can stand anywhere without parting a name
    // from its value.
    s.chartOnly = args.removeAll(QStringLiteral("--chart-only")) > 0;
    // Starts past the program's name and steps by two, name then value. A name left at the end
    // without a value is ignored, and so is an unknown pair.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--window")) s.windowS = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--replies")) s.replies = args[i + 1].toInt();
    }
    return s;
}

QStringList PollArgs(const Settings& s, const QString& out) {
    return {QStringLiteral("--warmup"),  QStringLiteral("5"),
            QStringLiteral("--window"),  QString::number(s.windowS),
            QStringLiteral("--replies"), QString::number(s.replies),
            QStringLiteral("--out"),     out};
}

int PollTimeoutMs(const Settings& s) {
    // The warm-up from PollArgs, then the longer of the window and 0.6 s a reply with a fifth
    // added, then a minute to spare. With the defaults 500 replies need 300 s, more than the 60 s
    // window, so the limit is (5 + 360 + 60) * 1000 = 425,000 ms.
    return static_cast<int>((5 + std::max(s.windowS, s.replies * 0.6) * 1.2 + 60) * 1000);
}

// Members are destroyed in reverse order, so a harness still running is killed by QProcess's
// destructor before its load is released.
struct PollSide {
    std::unique_ptr<VirtualLoad> load;
    QProcess harness;
    QString report;
};

bool StartSide(PollSide& side, const Settings& s, const QString& home, const QString& program,
               QStringList args) {
    // The load has to be up first, because the harness opens a port that lies under the same home.
    side.load = StartVirtualLoad(home);
    if (!side.load) return false;
    side.report = home + QStringLiteral("/report.txt");
    args << PollArgs(s, side.report);
    return StartChild(side.harness, program, args, EnvironmentWithHome(home));
}

bool FinishSide(PollSide& side, int timeoutMs, PollSideResult& result) {
    const bool ok = FinishChild(side.harness, timeoutMs);
    // Stopped whether or not the harness succeeded, and before its trace is read below.
    side.load->stop();
    const auto report = ReadPollRunResult(side.report.toStdString());
    if (!ok || !report) return false;
    result.run = *report;
    // Needs result.run from the line above, whose decoded times are matched with the replies in
    // the load's trace.
    result.latency =
        MatchReplies(ReadTraceReplies(side.load->tracePath().toStdString()), result.run.decoded);
    return true;
}

// The reference masters open their load's device themselves.
QStringList DeviceArgs(const QString& home) {
    return {QStringLiteral("--device"), home + QStringLiteral("/config/pelmora/ports/COM3")};
}

bool RunPolling(const Settings& s, const QString& root, BenchResults& results) {
    std::fprintf(stderr,
                 "polling: the console, the thread-model floor and the single-threaded master "
                 "side by side, about %.0f s\n",
                 5 + std::max(s.windowS, s.replies * 0.6));
    const QString consoleHome = root + QStringLiteral("/console");
    const QString floorHome = root + QStringLiteral("/floor");
    const QString referenceHome = root + QStringLiteral("/reference");
    PollSide console;
    PollSide floor;
    PollSide reference;
    // The first side that fails to start ends the polling; sides already up are taken down by
    // their destructors.
    if (!StartSide(console, s, consoleHome, QStringLiteral(PELMORA_BENCH_CONSOLE), {}) ||
        !StartSide(floor, s, floorHome, QStringLiteral(PELMORA_BENCH_FLOOR),
                   DeviceArgs(floorHome)) ||
        !StartSide(reference, s, referenceHome, QStringLiteral(PELMORA_BENCH_REFERENCE),
                   DeviceArgs(referenceHome))) {
        return false;
    }
    const int timeout = PollTimeoutMs(s);
    // Each outcome gets its own variable, since joining the calls with && would leave later sides
    // unfinished after a failure. All three are already running, so the waits overlap.
    const bool consoleOk = FinishSide(console, timeout, results.console);
    const bool floorOk = FinishSide(floor, timeout, results.floor);
    const bool referenceOk = FinishSide(reference, timeout, results.reference);
    return consoleOk && floorOk && referenceOk;
}

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    using namespace pelmora::bench;
    QCoreApplication app(argc, argv);
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "no display: run under xvfb-run (scripts/bench does)\n");
        return 2;
    }
    const Settings settings = ParseSettings(QCoreApplication::arguments());
    // Holds the homes and reports of the runs and is deleted with its contents when main returns.
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    if (settings.chartOnly) {
        // Only the window is passed on, so --replies has no effect on the chart runs.
        const ChartRuns chart = RunChartPolling(root.path(), settings.windowS);
        PrintChartTable(chart);
        return chart.ran ? 0 : 1;
    }
    BenchResults results;
    std::fprintf(stderr, "micro benchmarks\n");
    results.micro = RunMicroBenchmarks(QStringLiteral(PELMORA_BENCH_MICRO), root.path());
    std::fprintf(stderr, "start-up, 10 runs\n");
    results.startup = MeasureStartups(QStringLiteral(PELMORA_BENCH_STARTUP), root.path(), 10);
    const bool polled = RunPolling(settings, root.path(), results);
    // Runs even when polling failed, so whatever was measured is still printed before the exit
    // status reports the failure.
    const ChartRuns chart = RunChartPolling(root.path(), settings.windowS);
    std::printf("\nThe console's window shown on display %s, painting included.\n",
                std::getenv("DISPLAY"));
    PrintResultTable(results);
    PrintChartTable(chart);
    if (!polled || !chart.ran || results.micro.empty() || results.startup.failed > 0) {
        std::fprintf(stderr, "\nsome benchmarks did not run to the end; see the messages above\n");
        return 1;
    }
    return 0;
}
