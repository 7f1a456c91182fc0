/*
 * Runs one program on a worker thread and hands its news to the UI thread as queued calls. The
 * constructor prepares the files, load and record and starts the thread; Go runs the program,
 * closes the record and posts the outcome; Finish, on the UI thread, joins the worker, frees the
 * load, writes the report and emits Ended. The members are shared without a lock, so they are set
 * before the thread starts and released only after it is joined.
 */
#include "testwindow/TestRun.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <filesystem>

#include "control/Console.h"
#include "Version.h"
#include "archive/ArchiveConnection.h"
#include "control/ConsoleLoad.h"
#include "programs/ArchivedRun.h"
#include "programs/BdfRunRecord.h"
#include "programs/ProgramPlot.h"
#include "programs/ProgramSummary.h"
#include "programs/RunReport.h"
#include "records/StatusLine.h"
#include "records/WholeFile.h"

namespace pelmora {
namespace {

// Past the off's own limits (a load that does not confirm is asked for 10 s).
constexpr int kEndWaitMs = 15000;

std::string FileStem(const std::string& directory, const std::string& cell) {
    const std::string when =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::string name;
    // Characters that could break a file name become underscores, byte by byte: "A 1/b" gives
    // "A_1_b". The cast is needed because isalnum is undefined for negative char values.
    for (const char c : cell) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return (std::filesystem::path(directory) / ((name.empty() ? "cell" : name) + "-" + when))
        .string();
}

}  // namespace

// The BDF rows as pelmora-ctl run writes them, and each sample, event and step on to the
// window, queued to the UI thread.
class TestRun::Record final : public ctl::RunRecord {
  public:
    Record(TestRun& run, const std::string& csv, ctl::BdfMetadata facts, ctl::LogRule log)
        : run(run), bdf(csv, std::move(facts), log) {}

    const ctl::ProgramTally& Tally() const { return bdf.Tally(); }
    void Feed(ctl::BdfRowSink& sink) { bdf.Feed(sink); }
    void Ended(int exitStatus, const std::string& stopped) { bdf.Ended(exitStatus, stopped); }

    void Begin(const ctl::StartState& atStart) override { bdf.Begin(atStart); }
    void Count(const ctl::DischargeSample& sample) override { bdf.Count(sample); }
    double AmpHours() const override { return bdf.AmpHours(); }
    double WattHours() const override { return bdf.WattHours(); }
    void Settle(const ctl::Counters& now) override { bdf.Settle(now); }
    void Finish(const std::optional<double>& offSeconds,
                const std::optional<ctl::Measured>& atEnd) override {
        bdf.Finish(offSeconds, atEnd);
    }
    void Sample(const ctl::Reading& reading, const ctl::DischargeSample& sample,
                const ctl::RunPlace& place,
                const std::optional<ctl::PulseResult>& pulse) override {
        // The row is recorded before the window is told, so the record does not wait for the UI.
        bdf.Sample(reading, sample, place, pulse);
        const bool away = !reading.measurements && run.load_->Down();
        const LiveSample live{sample, place, reading.time, away};
        // The lambda holds a copy, since the sample's references may be gone when the UI thread
        // gets to it. With the run as context, Qt drops calls still queued when the run is
        // destroyed.
        QMetaObject::invokeMethod(&run, [r = &run, live] { emit r->Sampled(live); },
                                  Qt::QueuedConnection);
    }
    void Event(const ctl::RunPlace& place, const std::string& text) override {
        bdf.Event(place, text);
        // An empty text still goes to the record, but the window has nothing to show for it.
        if (text.empty()) return;
        const QString words = QString::fromStdString(text);
        QMetaObject::invokeMethod(&run, [r = &run, words] { emit r->EventTold(words); },
                                  Qt::QueuedConnection);
    }
    void StepEnded(const ctl::StepRecord& step, const ctl::RunPlace& place) override {
        bdf.StepEnded(step, place);
        QMetaObject::invokeMethod(&run, [r = &run, step] { emit r->StepEnded(step); },
                                  Qt::QueuedConnection);
    }
    const std::optional<std::string>& Failure() const override { return bdf.Failure(); }
    std::optional<std::string> EventFilePath() const override { return bdf.EventFilePath(); }
    std::string LiveText(const ctl::DischargeSample& sample,
                         const ctl::RunPlace& place) const override {
        return bdf.LiveText(sample, place);
    }

  private:
    TestRun& run;
    ctl::BdfRunRecord bdf;
};

TestRun::TestRun(Console& console, ctl::Program program, const std::string& cell,
                 const std::string& directory, const std::string& guardProgram,
                 std::unique_ptr<ctl::RunWriter> archive, ctl::ArchiveLocation location,
                 QObject* parent)
    : QObject(parent),
      program_(std::move(program)),
      archive_(std::move(archive)),
      location_(std::move(location)) {
    // The types must be registered before their signals can pass through queued connections.
    qRegisterMetaType<LiveSample>();
    qRegisterMetaType<TestOutcome>();
    qRegisterMetaType<ctl::StepRecord>();
    // This throws when the directory cannot be made, while there is still no thread to stop.
    std::filesystem::create_directories(directory);
    const std::string stem = FileStem(directory, cell);
    files_ = {stem + ".bdf.csv", stem + ".png", stem + ".json", stem + ".pdf"};
    load_ = std::make_unique<ConsoleLoad>(console, guardProgram);
    ctl::BdfMetadata facts;
    facts.softwareVersion = kVersion;
    facts.command = "run";
    facts.plan = "pelmora-console";
    facts.programText = program_.text;
    facts.ratedCapacityAh = program_.capacityAh;
    facts.cutoffVolts = program_.guards.cutoffVolts;
    if (!cell.empty()) facts.cell = cell;
    record_ = std::make_unique<Record>(*this, files_.csv, std::move(facts), program_.log);
    // The archive is attached before the thread starts, so that it is in place for the first row.
    if (archive_) record_->Feed(*archive_);
    // The thread starts last because Go uses the program, load, record and archive at once.
    thread_ = std::thread([this] { Go(); });
}

// The wait may run Finish, which joins the thread and frees the load, so both are tested again
// afterwards. If the wait ran out, the join blocks without handling events, and Ended is not
// emitted.
TestRun::~TestRun() {
    if (thread_.joinable()) {
        StopAndWait("the test window's end");
        // Whatever the wait left, the thread must not outlive what it works on.
        if (load_) load_->StopNow("the test window's end");
        if (thread_.joinable()) thread_.join();
    }
}

// Runs on the worker thread. A failure to start takes the same way as a normal end, so the
// summary, archive and window get an outcome in both cases.
void TestRun::Go() {
    TestOutcome outcome;
    ctl::StatusLine status(false);
    ctl::RunOptions options;
    options.startEvent = ctl::ProgramStartText(program_);
    try {
        outcome.result = ctl::RunProgram(*load_, program_, options, *load_, *record_, status);
    } catch (const ctl::CtlFailure& failure) {
        // Before the first write: nothing was switched on.
        outcome.result.status = failure.status;
        outcome.result.stopped = failure.what();
        outcome.result.message = failure.what();
    }
    const ctl::ProgramTally& tally = record_->Tally();
    // The record is ended before the plot, which is given the CSV's path. The tally is a reference
    // into the record and is read until the end of this method.
    record_->Ended(static_cast<int>(outcome.result.status), outcome.result.stopped);
    outcome.ampHours = tally.AmpHours();
    outcome.wattHours = tally.WattHours();
    outcome.highestTemperature = tally.HighestTemperature();
    // The verdict goes by the capacity in the archive's facts when there is an archive, otherwise
    // by the program's own.
    const auto rated = archive_ ? archive_->Facts().ratedAmpHours : program_.capacityAh;
    outcome.verdict =
        ctl::RunVerdict(program_.text, tally.AmpHours(), tally.WattHours(), rated,
                        ctl::StepFactsOf(outcome.result.steps), true);
    outcome.summaryText = ctl::ProgramSummaryText(outcome.result.steps, tally,
                                                  program_.capacityAh, outcome.result.stopped) +
                          ctl::VerdictSummaryText(outcome.verdict);
    outcome.files = files_;
    if (archive_) {
        outcome.runId = archive_->RunId();
        outcome.archiveFailure = ctl::FinishArchive(
            archive_.get(), {outcome.result.status, outcome.result.stopped, outcome.ampHours,
                             outcome.wattHours, outcome.summaryText, &outcome.result.steps});
    }
    // File failures are gathered, not thrown, so one file that cannot be written does not keep the
    // next from being tried.
    const auto failed = [&](const std::optional<std::string>& why) {
        if (why) outcome.fileFailures.push_back(*why);
    };
    failed(record_->Failure());
    failed(ctl::ReplaceWholeFile(
        files_.summary,
        ctl::ProgramSummaryJson(outcome.result.steps, tally, program_.capacityAh,
                                outcome.result.stopped, static_cast<int>(outcome.result.status))));
    failed(ctl::SaveProgramPlot(files_.plot, files_.csv, program_, outcome.result, tally));
    // This is the thread's last act. Qt delivers the calls queued for one object in order, so the
    // window has had the samples and events before Finish runs.
    QMetaObject::invokeMethod(
        this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
}

void TestRun::Finish(TestOutcome outcome) {
    // Go has nothing left to do once it has posted this call, so the join is short. It must come
    // before the resets, as the worker uses the load and the archive.
    if (thread_.joinable()) thread_.join();
    ended_ = true;
    // The console is the operator's again.
    load_.reset();
    // This is worked out before the archive is released, since it tests that pointer. A run
    // without an archive has no report either.
    const bool recorded = archive_ && !outcome.archiveFailure;
    archive_.reset();
    // From the archive, as runs report writes it; on this thread, as Qt SQL would have it.
    if (recorded) {
        try {
            ctl::ArchiveConnection archive(location_);
            ctl::WriteRunReport(archive, outcome.runId, files_.report);
        } catch (const ctl::CtlFailure& failure) {
            outcome.reportFailure = failure.what();
        }
    } else {
        outcome.reportFailure = "the run's end is not in the archive";
    }
    // Ended goes out last, when Running is already false and the report is written or its failure
    // known.
    emit Ended(outcome);
}

void TestRun::Stop(const std::string& why) {
    // Once Finish has released the load, a stop does nothing.
    if (load_) load_->StopNow(why);
}

// Call it on the UI thread: Finish arrives there as an event, and blocking without a loop would
// keep it from running. Other UI events are handled meanwhile, so callers must expect the window's
// state to change. False means that 15 s passed without an end.
bool TestRun::StopAndWait(const std::string& why) {
    Stop(why);
    if (ended_) return true;
    QEventLoop loop;
    QTimer::singleShot(kEndWaitMs, &loop, &QEventLoop::quit);
    connect(this, &TestRun::Ended, &loop, &QEventLoop::quit);
    // If Ended had already been emitted, its quit would be lost and the loop would run until the
    // timer.
    if (!ended_) loop.exec();
    return ended_;
}

}  // namespace pelmora
