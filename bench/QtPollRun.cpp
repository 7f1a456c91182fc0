/*
 * Drives a run from the Qt event loop: timers take the two usage samples and enforce the deadline,
 * while decoded replies are added between them. Both the closing sample and each counted reply may
 * be what completes the run, so both check for it.
 */
#include "QtPollRun.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "MonotonicClock.h"

namespace pelmora::bench {

QtPollRun::QtPollRun(const PollRunOptions& options, Extras extras)
    : options_(options), plan_(options, NowMs()), extras_(std::move(extras)) {
    const double now = NowMs();
    after(plan_.windowStartMs() - now, [this] { report_.windowStart = SampleOwnUsage(); });
    after(plan_.windowEndMs() - now, [this] {
        report_.windowEnd = SampleOwnUsage();
        finishIfComplete();
    });
    after(plan_.deadlineMs() - now, [] {
        std::fprintf(stderr, "polling run: not enough replies before the deadline\n");
        QCoreApplication::exit(1);
    });
}

void QtPollRun::Decoded(int function) {
    // Replies from the warm-up are dropped, before the opening sample exists.
    if (!Started()) return;
    report_.decoded.push_back({NowMs(), function});
    if (InWindow()) ++windowReplies_;
    finishIfComplete();
}

void QtPollRun::after(double ms, std::function<void()> action) {
    // A moment already past fires at once, and the context object cancels the timer if the run is
    // destroyed first.
    QTimer::singleShot(static_cast<int>(std::max(ms, 0.0)), Qt::PreciseTimer, this,
                       std::move(action));
}

void QtPollRun::finishIfComplete() {
    if (finished_ || !plan_.complete(report_)) return;
    // exit() only asks the loop to end, so a later reply must not write the report again.
    finished_ = true;
    report_.peakRssKb = PeakRssKb();
    report_.extras = extras_ ? extras_() : std::vector<std::pair<std::string, double>>{};
    report_.extras.emplace_back("replies_in_window", windowReplies_);
    report_.extras.emplace_back("replies", static_cast<double>(report_.decoded.size()));
    QCoreApplication::exit(WritePollRunReport(options_.out, report_) ? 0 : 1);
}

}  // namespace pelmora::bench
