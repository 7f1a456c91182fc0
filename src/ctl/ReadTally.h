#pragma once

// Whether a watch read anything at all: a watch that never got one reading of any unit has
// shown nothing true about the load and must not end as a success.

#include "records/RowSink.h"

namespace pelmora::ctl {

class ReadTally : public RowSink {
  public:
    void Write(const Reading& reading) override {
        anyRead = anyRead || reading.settings.has_value() || reading.measurements.has_value();
    }
    bool AnyRead() const { return anyRead; }

  private:
    bool anyRead = false;
};

}  // namespace pelmora::ctl
