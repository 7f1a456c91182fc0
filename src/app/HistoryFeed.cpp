/*
 * Turns each decoded reading into a stamped sample, with the continuity rule deciding whether it
 * starts a new line.
 */
#include "app/HistoryFeed.h"

#include "history/SampleClock.h"
#include "history/SampleHistory.h"

namespace pelmora {

HistoryFeed::HistoryFeed(SampleHistory& history, const SampleClock& clock)
    : history_(history), clock_(clock) {}

void HistoryFeed::SetSampleAdded(std::function<void()> sampleAdded) {
    sampleAdded_ = std::move(sampleAdded);
}

// Whether a line goes on is judged by the readings' times alone.
void HistoryFeed::MeasurementRequested() {}

void HistoryFeed::MeasurementDecoded(const ReadoutValues& values) {
    const std::int64_t nowMs = clock_.NowMs();
    // One clock reading serves both the stamp and the line break, so the two agree.
    history_.Append({nowMs, values, continuity_.NextReadingStartsLine(nowMs)});
    // Called after the append, so the listener finds the new sample in the history.
    if (sampleAdded_) sampleAdded_();
}

void HistoryFeed::ConnectionOpened() {
    continuity_.ConnectionOpened();
}

}  // namespace pelmora
