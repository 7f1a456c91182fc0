/*
 * Starts a program repeatedly, one run at a time, and collects how long it took to reach main()
 * and to show its window. The child prints its own stamps, which are comparable with the parent's
 * because CLOCK_MONOTONIC is shared by all processes.
 */
#include "StartupRuns.h"

#include <QProcess>
#include <algorithm>

#include "ChildProcess.h"
#include "MonotonicClock.h"

namespace pelmora::bench {
namespace {

// The child's "main T" and "shown T" lines, CLOCK_MONOTONIC milliseconds.
double Stamp(const QList<QByteArray>& lines, const QByteArray& key) {
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2 && parts[0] == key) return parts[1].toDouble();
    }
    // Zero stands for a missing stamp, and the caller counts such a run as failed.
    return 0;
}

}  // namespace

StartupTimes MeasureStartups(const QString& program, const QString& home, int runs) {
    StartupTimes times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        // Taken before StartChild so that creating the process is included: started at 5000, main
        // 5030 and shown 5180 give 30 and 180 ms.
        const double startedAt = NowMs();
        const bool ok = StartChild(process, program, {}, EnvironmentWithHome(home)) &&
                        FinishChild(process, 15000);
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        const double mainAt = Stamp(lines, "main");
        const double shownAt = Stamp(lines, "shown");
        if (!ok || mainAt == 0 || shownAt == 0) {
            ++times.failed;
            continue;
        }
        times.mainMs.push_back(mainAt - startedAt);
        times.shownMs.push_back(shownAt - startedAt);
    }
    // Each list is sorted by itself, so equal indexes need not belong to the same run.
    std::sort(times.shownMs.begin(), times.shownMs.end());
    std::sort(times.mainMs.begin(), times.mainMs.end());
    return times;
}

}  // namespace pelmora::bench
