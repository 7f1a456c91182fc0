#pragma once

// One reading in the history: when it was decoded and the raw values of the nine readouts.

#include <cstdint>

#include "protocol/ReadoutValues.h"

namespace pelmora {

struct Sample {
    std::int64_t timeMs = 0;  // clock time, milliseconds since the epoch
    ReadoutValues values{};
    // Not joined to the sample before it: readings were missing in between.
    bool startsLine = false;
};

}  // namespace pelmora
