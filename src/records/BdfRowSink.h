#pragma once

// Where a run's rows go besides its file: each row as its writer made it, with the reading
// of a sample row, so that the row can be written again exactly as it was.

#include "master/Reading.h"
#include "records/BdfColumns.h"

namespace pelmora::ctl {

class BdfRowSink {
  public:
    virtual ~BdfRowSink() = default;
    // Never throws and never waits: the run's loop calls it between samples.
    virtual void Row(const BdfRow& row, const Reading* reading) = 0;
};

}  // namespace pelmora::ctl
