#pragma once

// runs push: the runs of one archive that another lacks, copied there run by run, each in
// one transaction of the target, so that a push cut off at any point leaves every run
// there whole or not at all and the next push goes on where it stopped. A run still being
// recorded waits for a later push.

#include <functional>
#include <string>

#include "archive/ArchiveConnection.h"

namespace pelmora::ctl {

struct PushCount {
    int copied = 0;
    int there = 0;    // already in the target
    int running = 0;  // still being recorded, left for later
};

PushCount PushRuns(ArchiveConnection& from, ArchiveConnection& to,
                   const std::function<void(const std::string& runId)>& copied);

}  // namespace pelmora::ctl
