#pragma once

// One test program run from the console: the program engine on a thread of its own, over
// the console's connection, writing what pelmora-ctl run writes, and telling the window of
// every sample, event and step on the UI thread. Stop is off first.

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/ArchiveLocation.h"
#include "archive/PassLimits.h"
#include "archive/RunWriter.h"
#include "programs/ProgramModel.h"
#include "programs/ProgramRun.h"
#include "programs/RunRecord.h"

namespace pelmora {

class Console;
class ConsoleLoad;

// What the window shows of a sample.
struct LiveSample {
    ctl::DischargeSample sample;
    ctl::RunPlace place;
    std::chrono::system_clock::time_point readAt;  // when the reading arrived
    bool deviceAway = false;  // no reading, for the device is gone until the console takes it up
};

struct RunFiles {
    std::string csv;   // the BDF rows
    std::string plot;  // PNG, once written
    std::string summary;
    std::string report;  // PDF, once written
};

struct TestOutcome {
    ctl::ProgramResult result;
    double ampHours = 0;
    double wattHours = 0;
    std::optional<double> highestTemperature;
    std::string summaryText;  // as pelmora-ctl run prints it
    ctl::PassVerdict verdict;
    RunFiles files;
    std::vector<std::string> fileFailures;
    std::string runId;  // in the archive
    std::optional<std::string> archiveFailure;  // why the end is not in the archive
    std::optional<std::string> reportFailure;
};

class TestRun : public QObject {
    Q_OBJECT
  public:
    // Starts at once, recorded by archive (already started in the archive at location). The
    // files go to directory, named after cell and the start time; the off guard is
    // guardProgram started again.
    TestRun(Console& console, ctl::Program program, const std::string& cell,
            const std::string& directory, const std::string& guardProgram,
            std::unique_ptr<ctl::RunWriter> archive, ctl::ArchiveLocation location,
            QObject* parent = nullptr);
    // Stops the run off first and waits for its end.
    ~TestRun() override;

    // Off first: the input off goes ahead of everything; the program then ends its way.
    void Stop(const std::string& why);
    // Stops, then keeps the UI thread's events going until the run has ended or the time is
    // up; true when it ended.
    bool StopAndWait(const std::string& why);
    bool Running() const { return !ended_; }
    const ctl::Program& program() const { return program_; }
    const RunFiles& files() const { return files_; }

  signals:
    void Sampled(const pelmora::LiveSample& sample);
    void EventTold(const QString& text);
    void StepEnded(const pelmora::ctl::StepRecord& step);
    void Ended(const pelmora::TestOutcome& outcome);

  private:
    class Record;
    void Go();
    void Finish(TestOutcome outcome);

    ctl::Program program_;
    RunFiles files_;
    std::unique_ptr<ctl::RunWriter> archive_;
    const ctl::ArchiveLocation location_;
    std::unique_ptr<ConsoleLoad> load_;
    std::unique_ptr<Record> record_;
    std::thread thread_;
    bool ended_ = false;
};

}  // namespace pelmora

Q_DECLARE_METATYPE(pelmora::LiveSample)
Q_DECLARE_METATYPE(pelmora::TestOutcome)
Q_DECLARE_METATYPE(pelmora::ctl::StepRecord)
