/*
 * Hands a run's data from the sampling loop to a database thread. Begin, Row, Event and Metadata
 * only add to a pending batch under the mutex, and Loop swaps that batch out and writes it in one
 * transaction with the mutex released. The connection is opened and used on the thread alone,
 * while the constructor waits to learn whether the run could be inserted. Finish adds the end to
 * the batch before it stops the thread, so the end goes into the last transaction.
 */
#include "archive/RunWriter.h"

#include <pthread.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <future>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/ProcessIdentity.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

// The longest wait between two batches; a stop cuts it short.
constexpr auto kCommitEvery = std::chrono::milliseconds(250);

}  // namespace

RunWriter::RunWriter(const ArchiveLocation& location, RunFacts given) : facts(std::move(given)) {
    std::promise<std::optional<CtlFailure>> opened;
    auto result = opened.get_future();
    // The thread takes every signal blocked from its start: a stop signal is for the run's
    // loop, which may block it only after this thread is made.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // The promise is captured by reference and lives in the constructor, which is sound because
    // the constructor blocks on the result until the thread has set it.
    thread.reset(QThread::create([this, location, &opened] {
        std::optional<ArchiveConnection> archive;
        try {
            archive.emplace(location);
            InsertRun(*archive, facts, ThisProcessKey());
        } catch (const CtlFailure& f) {
            opened.set_value(f);
            return;
        }
        opened.set_value(std::nullopt);
        Loop(*archive);
    }));
    thread->start();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (const auto failed = result.get()) {
        // The thread must have finished before the exception destroys its QThread object. The
        // destructor does not run for an object whose constructor throws, so Stop would not do
        // this wait.
        thread->wait();
        throw *failed;
    }
}

RunWriter::~RunWriter() { Stop(); }

// May run twice, from Finish and again from the destructor; the second wait returns at once
// because the thread has ended.
void RunWriter::Stop() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread) thread->wait();
}

void RunWriter::Begin(const BdfLoad& load) {
    const std::lock_guard lock(mutex);
    pending.calibration = CalibrationText(load.calibration);
}

void RunWriter::Row(const BdfRow& row, const LoadTemperatures& temperatures) {
    const std::lock_guard lock(mutex);
    pending.rows.push_back({row, temperatures, {}});
}

void RunWriter::Event(double testSeconds, std::chrono::system_clock::time_point time,
                      const std::string& text) {
    ArchiveSample event{BdfRow{}, std::nullopt, text};
    event.row.testSeconds = testSeconds;
    event.row.time = time;
    const std::lock_guard lock(mutex);
    pending.rows.push_back(std::move(event));
}

void RunWriter::Metadata(const std::string& json) {
    const std::lock_guard lock(mutex);
    // Replaces JSON not yet written, so a batch stores just the newest.
    pending.metadata = json;
}

std::optional<std::string> RunWriter::Finish(const RunEnd& end) {
    {
        const std::lock_guard lock(mutex);
        pending.end = end;
    }
    Stop();
    const std::lock_guard lock(mutex);
    return failure;
}

void RunWriter::Loop(ArchiveConnection& archive) {
    std::int64_t seq = 0;
    for (;;) {
        Pending taken;
        bool last = false;
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, kCommitEvery, [&] { return stopping; });
            // Taking the batch and reading the stop flag under one lock ensures that whatever was
            // handed over before the stop is in the last batch.
            std::swap(taken, pending);
            last = stopping;
        }
        // Numbers count on in a copy, and seq moves after the commit. If a batch of 5 rows
        // starting at 10 fails, the next batch starts at 10 again and leaves no gap.
        std::int64_t next = seq;
        try {
            archive.Transaction([&] {
                for (const ArchiveSample& row : taken.rows) InsertSample(archive, facts.runId, next++, row);
                if (taken.calibration) {
                    archive.Exec("UPDATE runs SET calibration = ? WHERE run_id = ?",
                                 {QString::fromStdString(*taken.calibration),
                                  QString::fromStdString(facts.runId)});
                }
                if (taken.metadata) {
                    archive.Exec("UPDATE runs SET metadata_json = ? WHERE run_id = ?",
                                 {QString::fromStdString(*taken.metadata),
                                  QString::fromStdString(facts.runId)});
                }
                if (taken.end) {
                    for (const StepFacts& step : taken.end->steps) {
                        InsertStep(archive, facts.runId, step);
                    }
                    EndRun(archive, facts.runId, *taken.end);
                }
            });
            seq = next;
        } catch (const CtlFailure& f) {
            const std::lock_guard lock(mutex);
            // The first failure is kept for Finish to return; the loop goes on, so later batches
            // may still be stored.
            if (!failure) failure = f.what();
            // What could not be committed is lost to the archive; the run's own files still
            // hold it, and the end says so.
        }
        if (last) return;
    }
}

}  // namespace pelmora::ctl
