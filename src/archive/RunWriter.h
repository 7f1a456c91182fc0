#pragma once

// Records one run in the archive from a thread of its own, so that the sampling loop never
// waits on the database: the loop hands over each row; the thread commits what has come at
// least every quarter second, so a run killed outright keeps all but its last instant.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include <QThread>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/RunFacts.h"
#include "records/BdfRowSink.h"

namespace pelmora::ctl {

class RunWriter final : public BdfRowSink {
  public:
    // Returns once the run is in the archive; throws CtlFailure(OutputFailed) when it
    // cannot be, before the run touches the load.
    RunWriter(const ArchiveLocation& location, RunFacts facts);
    // Without Finish, the rows are committed and the run is left to be found interrupted.
    ~RunWriter();
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    void Begin(const BdfLoad& load) override;
    void Row(const BdfRow& row, const LoadTemperatures& temperatures) override;
    void Event(double testSeconds, std::chrono::system_clock::time_point time,
               const std::string& text) override;
    void Metadata(const std::string& json) override;

    // Commits what is left, the steps and the end; why not, if it could not.
    [[nodiscard]] std::optional<std::string> Finish(const RunEnd& end);
    const std::string& RunId() const { return facts.runId; }
    const RunFacts& Facts() const { return facts; }

  private:
    struct Pending {
        std::vector<ArchiveSample> rows;
        std::optional<std::string> calibration;
        std::optional<std::string> metadata;  // the newest
        std::optional<RunEnd> end;
    };

    void Loop(ArchiveConnection& archive);
    void Stop();

    const RunFacts facts;
    std::mutex mutex;
    std::condition_variable wake;
    Pending pending;
    bool stopping = false;
    std::optional<std::string> failure;
    // A QThread rather than a std::thread: Qt SQL keeps data for each thread that uses
    // it, which it frees only for threads of its own.
    std::unique_ptr<QThread> thread;
};

}  // namespace pelmora::ctl
