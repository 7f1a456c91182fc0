#pragma once

// Keeps every reading the console decodes in the sample history, stamped and marked where
// its line breaks, and tells the chart of each new one.

#include <functional>

#include "control/ReadingsObserver.h"
#include "history/LineContinuity.h"

namespace pelmora {

class SampleClock;
class SampleHistory;

class HistoryFeed : public ReadingsObserver {
  public:
    HistoryFeed(SampleHistory& history, const SampleClock& clock);

    // Runs after each sample is kept.
    void SetSampleAdded(std::function<void()> sampleAdded);

    void MeasurementRequested() override;
    void MeasurementDecoded(const ReadoutValues& values) override;
    void ConnectionOpened() override;

  private:
    SampleHistory& history_;
    const SampleClock& clock_;
    LineContinuity continuity_;
    std::function<void()> sampleAdded_;
};

}  // namespace pelmora
