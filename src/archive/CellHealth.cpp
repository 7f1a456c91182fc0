/*
 * Turns a cell's archived runs into figures of its health. CompleteCellRuns reads the runs oldest
 * first, HealthOf sets each against the rated capacity and the first run and fits lines through
 * the results, and GradeBin sorts a percentage into a bin. HealthOf relies on that order: the
 * front run is the reference for percentages and dates, and the back run sets the span.
 */
#include "archive/CellHealth.h"

namespace pelmora::ctl {

namespace {

// The LL keeps the product in 64 bits; 86,400,000,000,000 does not fit in 32.
constexpr std::int64_t kNsPerDay = 24LL * 3600 * 1000000000;
constexpr double kNsPer30Days = 30.0 * kNsPerDay;

// The slope of y against x by least squares; none for fewer than two distinct x.
std::optional<double> Slope(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2) return std::nullopt;
    double mx = 0, my = 0;
    for (const auto& [x, y] : points) {
        mx += x;
        my += y;
    }
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    // For (1, 100), (2, 98), (3, 96) the means are 2 and 98, sxy is -4 and sxx is 2: a slope of
    // -2.
    double sxy = 0, sxx = 0;
    for (const auto& [x, y] : points) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
    }
    if (sxx == 0) return std::nullopt;
    return sxy / sxx;
}

}  // namespace

CellHealth HealthOf(double ratedAmpHours, const std::vector<CellRunFigures>& runs) {
    CellHealth health;
    if (runs.empty()) return health;
    const double first = runs.front().ampHours;
    std::vector<std::pair<double, double>> byRun, byDate, ohms;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const CellRunFigures& run = runs[i];
        // With 2.5 Ah rated and 2.0 Ah in the first run, a run of 1.9 Ah is 76 % of rated and 95 %
        // of the first.
        HealthRow row{.number = static_cast<int>(i + 1),
                      .run = run,
                      .ratedPercent = 100 * run.ampHours / ratedAmpHours,
                      .firstPercent = first > 0 ? 100 * run.ampHours / first : 0};
        byRun.emplace_back(row.number, row.firstPercent);
        // Subtracting as integers first keeps the nanoseconds exact; a double cannot hold every
        // present-day Unix nanosecond count. Runs 45 days apart differ by 1.5.
        byDate.emplace_back(static_cast<double>(run.startedNs - runs.front().startedNs) /
                                kNsPer30Days,
                            row.firstPercent);
        // The x is the run's number, so a run without a resistance leaves a gap and does not shift
        // later ones.
        if (run.meanOhms) ohms.emplace_back(row.number, *run.meanOhms);
        health.rows.push_back(row);
    }
    health.fadePercentPerRun = Slope(byRun);
    // Runs within a day say nothing of a fade by the calendar.
    if (runs.back().startedNs - runs.front().startedNs >= kNsPerDay) {
        health.fadePercentPer30Days = Slope(byDate);
    }
    health.ohmsPerRun = Slope(ohms);
    return health;
}

std::vector<CellRunFigures> CompleteCellRuns(ArchiveConnection& archive, const std::string& cellId) {
    // AVG over no rows is NULL, which becomes no meanOhms.
    QSqlQuery q = archive.Exec(
        "SELECT run_id, started_utc, started_ns, capacity_ah, energy_wh,"
        " (SELECT AVG(s.ohms) FROM steps s WHERE s.run_id = runs.run_id AND s.ohms IS NOT NULL)"
        " FROM runs WHERE cell_id = ? AND state = 'ended' AND exit_status = 0"
        " ORDER BY started_ns, run_id",
        {QString::fromStdString(cellId)});
    std::vector<CellRunFigures> runs;
    while (q.next()) {
        runs.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                        q.value(2).toLongLong(), q.value(3).toDouble(), q.value(4).toDouble(),
                        DoubleOrNone(q.value(5))});
    }
    return runs;
}

std::size_t GradeBin(double percent, const std::vector<double>& limits) {
    std::size_t bin = 0;
    while (bin < limits.size() && percent < limits[bin]) ++bin;
    return bin;
}

}  // namespace pelmora::ctl
