#include "archive/RunWriter.h"

#include <pthread.h>

#include <csignal>
#include <future>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/ProcessIdentity.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

constexpr auto kCommitEvery = std::chrono::milliseconds(250);

// Holding registers 8 to 11 as the load held them: "8=0 9=10000 10=0 11=10000".
std::string CalibrationText(const RegisterBlock& settings) {
    std::string text;
    for (std::size_t reg = 8; reg <= 11; ++reg) {
        if (!text.empty()) text += ' ';
        text += std::to_string(reg);
        text += '=';
        text += std::to_string(settings[reg]);
    }
    return text;
}

}  // namespace

RunWriter::RunWriter(const ArchiveLocation& location, RunFacts given) : facts(std::move(given)) {
    std::promise<std::optional<CtlFailure>> opened;
    auto result = opened.get_future();
    // The thread takes every signal blocked from its start: a stop signal is for the run's
    // loop, which may block it only after this thread is made.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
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
        thread->wait();
        throw *failed;
    }
}

RunWriter::~RunWriter() { Stop(); }

void RunWriter::Stop() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread) thread->wait();
}

void RunWriter::Row(const BdfRow& row, const Reading* reading) {
    {
        const std::lock_guard lock(mutex);
        pending.rows.push_back(row);
        if (!calibrationTaken && reading != nullptr && reading->settings) {
            pending.calibration = CalibrationText(*reading->settings);
            calibrationTaken = true;
        }
    }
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
            std::swap(taken, pending);
            last = stopping;
        }
        std::int64_t next = seq;
        try {
            archive.Transaction([&] {
                for (const BdfRow& row : taken.rows) InsertSample(archive, facts.runId, next++, row);
                if (taken.calibration) {
                    archive.Exec("UPDATE runs SET calibration = ? WHERE run_id = ?",
                                 {QString::fromStdString(*taken.calibration),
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
            if (!failure) failure = f.what();
            // What could not be committed is lost to the archive; the run's own files still
            // hold it, and the end says so.
        }
        if (last) return;
    }
}

}  // namespace pelmora::ctl
