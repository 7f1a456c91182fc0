#pragma once

// The three tests a person fills in rather than writes: each becomes the TOML of a program,
// the same language as pelmora-ctl run reads, shown and editable before it runs.

#include <string>

namespace pelmora {

struct CapacityTemplate {
    double ratedAh = 20;
    double amps = 4;  // the discharge current
    double cutoffVolts = 10.5;
    double restBeforeSeconds = 0;
    double restAfterSeconds = 0;
    // Readings in a row below the cutoff that end it: more ride out a noisy reading, each
    // costs a reading's time of discharge past the cutoff.
    int cutoffSamples = 3;
};

// The DC resistance by two currents (i1 for t1, then i2 for t2) at states of charge from full
// down, the charge between them drawn at i1.
struct ResistanceTemplate {
    double ratedAh = 20;
    double i1Amps = 4;
    double i2Amps = 20;
    double t1Seconds = 10;
    double t2Seconds = 2.4;
    int points = 5;  // 100 %, then every 1/points of the rated charge
    double restSeconds = 60;
    double cutoffVolts = 10.5;
};

// Pulses at each tenth of the charge: a pulse, a rest, a tenth drawn, a rest.
struct PulseTemplate {
    double ratedAh = 20;
    double baseAmps = 4;
    double pulseAmps = 20;
    double pulseSeconds = 10;
    double restSeconds = 40;
    int levels = 10;
    double cutoffVolts = 10.5;
};

std::string ProgramText(const CapacityTemplate& t);
std::string ProgramText(const ResistanceTemplate& t);
std::string ProgramText(const PulseTemplate& t);

}  // namespace pelmora
