#include "app/HistoryFeed.h"

#include "history/SampleClock.h"
#include "history/SampleHistory.h"

namespace pelmora {

HistoryFeed::HistoryFeed(SampleHistory& history, const SampleClock& clock)
    : history_(history), clock_(clock) {}

void HistoryFeed::SetSampleAdded(std::function<void()> sampleAdded) {
    sampleAdded_ = std::move(sampleAdded);
}

void HistoryFeed::MeasurementRequested() {
    continuity_.RequestSent();
}

void HistoryFeed::MeasurementDecoded(const ReadoutValues& values) {
    history_.Append({clock_.NowMs(), values, continuity_.NextReadingStartsLine()});
    if (sampleAdded_) sampleAdded_();
}

void HistoryFeed::ConnectionOpened() {
    continuity_.ConnectionOpened();
}

}  // namespace pelmora
