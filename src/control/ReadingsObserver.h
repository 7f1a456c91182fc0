#pragma once

// Whoever keeps the readings over time hears of them here, without the console knowing what
// it does with them.

#include "protocol/ReadoutValues.h"

namespace pelmora {

class ReadingsObserver {
  public:
    virtual ~ReadingsObserver() = default;

    // A poll for the measurements went out: a reading is due.
    virtual void MeasurementRequested() = 0;
    // A measurement reply was decoded into the readouts.
    virtual void MeasurementDecoded(const ReadoutValues& values) = 0;
    // The port was opened: readings from now on do not continue those of an earlier link.
    virtual void ConnectionOpened() = 0;
};

}  // namespace pelmora
