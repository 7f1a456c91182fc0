#pragma once

// Where a run's Battery Data Format goes besides its files: each data point as the table has
// it, each event and each version of the metadata as the file beside it has them, so that
// the run can be written again exactly as it was.

#include <chrono>
#include <string>

#include "records/BdfColumns.h"
#include "records/BdfMetadata.h"

namespace pelmora::ctl {

// The load's own two sensors, read with a data point; the table has no column for them.
struct LoadTemperatures {
    double first = 0;
    double second = 0;
};

class BdfRowSink {
  public:
    virtual ~BdfRowSink() = default;
    // None throws or waits: the run's loop calls them between samples.
    virtual void Begin(const BdfLoad& load) = 0;
    virtual void Row(const BdfRow& row, const LoadTemperatures& temperatures) = 0;
    virtual void Event(double testSeconds, std::chrono::system_clock::time_point time,
                       const std::string& text) = 0;
    virtual void Metadata(const std::string& json) = 0;
};

}  // namespace pelmora::ctl
