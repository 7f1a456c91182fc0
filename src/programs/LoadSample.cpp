/*
 * Turns a raw register block into the timed sample that a run works with. SampleOf takes charge
 * and energy from CountersOf, so both give the same scaled counters, and it adds the remaining
 * values and the input state. A reading without measurements still yields a sample, carrying only
 * its time.
 */
#include "programs/LoadSample.h"

#include "master/LoadRegisters.h"
#include "records/ReadingColumns.h"

namespace pelmora::ctl {

Reading MeasurementsOnly(const RegisterBlock& block) {
    Reading reading;
    reading.measurements = block;
    return reading;
}

Counters CountersOf(const Reading& reading) {
    // Dividing by 1000 gives ampere-hours: 2500 becomes 2.5. An absent value counts as 0 here, so
    // the result cannot tell it from a counter that stands at zero.
    return {MeasuredValue(reading, Measurement::Capacity).value_or(0) / 1000,
            MeasuredValue(reading, Measurement::Energy).value_or(0)};
}

DischargeSample SampleOf(const Reading& reading, double seconds) {
    DischargeSample sample{seconds, std::nullopt};
    if (!reading.measurements) return sample;
    const Counters counters = CountersOf(reading);
    // The bare dereferences rest on the return above and on MeasuredValue giving a value once
    // measurements are present. The input state compares just the low byte of its register.
    sample.measured = Measured{*MeasuredValue(reading, Measurement::Voltage),
                               *MeasuredValue(reading, Measurement::Current),
                               counters.ampHours,
                               counters.wattHours,
                               *MeasuredValue(reading, Measurement::Temperature1),
                               *MeasuredValue(reading, Measurement::Temperature2),
                               ((*reading.measurements)[kInputRegister] & 0xFF) == kInputOn};
    return sample;
}

}  // namespace pelmora::ctl
