#pragma once

// One measured polling run, shared by the console harness and the reference master: how long
// to warm up, how long the usage window lasts, how many decoded replies to collect, and the
// report file both write for the driver.

#include <string>
#include <vector>

#include "UsageSample.h"

namespace pelmora::bench {

struct PollRunOptions {
    double warmupMs = 5000;   // after connecting, before the usage window opens
    double windowMs = 60000;  // the usage window
    int replies = 500;        // decoded replies to collect once the usage window opened
    std::string out;          // the report file
    std::string device;       // the port to open (reference master only)
};

// --warmup S --window S --replies N --out FILE [--device PATH]; exits with a message on
// anything else.
PollRunOptions ParsePollRunOptions(int argc, char** argv);

struct DecodedReply {
    double atMs = 0;   // CLOCK_MONOTONIC, once the decoded values are shown
    int function = 0;  // 3 settings, 4 measurements
};

struct PollRunReport {
    UsageSample windowStart;
    UsageSample windowEnd;
    long peakRssKb = 0;
    std::vector<DecodedReply> decoded;  // from the opening of the usage window on
    std::vector<std::pair<std::string, double>> extras;
};

// The moments of one run, counted from the connect.
class PollRunPlan {
  public:
    PollRunPlan(const PollRunOptions& options, double connectedAtMs);
    double windowStartMs() const { return windowStartMs_; }
    double windowEndMs() const { return windowEndMs_; }
    // A run that has not finished by then has failed.
    double deadlineMs() const { return deadlineMs_; }
    bool complete(const PollRunReport& report) const;

  private:
    int replies_;
    double windowStartMs_;
    double windowEndMs_;
    double deadlineMs_;
};

// Returns false when the file cannot be written.
bool WritePollRunReport(const std::string& path, const PollRunReport& report);

}  // namespace pelmora::bench
