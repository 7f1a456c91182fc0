/*
 * Lists, shows, exports, compares, reports and copies the runs kept in an archive. RunRuns looks
 * the verb up in the table, opens the archive and passes both archive and arguments to the
 * function for that verb. The first operand is the verb itself, so run ids and the push target
 * start at operands.at(1). Listings and details are built as one text and written in a single
 * call, while push prints as it goes.
 */
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "archive/ArchiveConnection.h"
#include "archive/BdfExport.h"
#include "archive/RunPush.h"
#include "archive/RunQueries.h"
#include "ctl/ArchiveVerbs.h"
#include "ctl/RunsCompare.h"
#include "programs/RunReport.h"
#include "master/ExitStatus.h"
#include "ctl/Subcommands.h"
#include "records/NumberText.h"
#include "records/RowSink.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "runs: " + why);
}

std::optional<std::int64_t> SinceFrom(const Arguments& args) {
    const auto text = args.Value("--since");
    if (!text) return std::nullopt;
    QDateTime since = QDateTime::fromString(QString::fromStdString(*text), Qt::ISODate);
    if (!since.isValid()) {
        const QDate day = QDate::fromString(QString::fromStdString(*text), Qt::ISODate);
        if (!day.isValid()) Refuse("--since takes a date, 2027-01-05, or a time, 2027-01-05T14:00Z");
        since = day.startOfDay(Qt::UTC);
    }
    // Milliseconds to nanoseconds: 1000 ms after the epoch becomes 1000000000.
    return since.toMSecsSinceEpoch() * 1000000;
}

// A dash keeps a missing value apart from a measured zero.
std::string OptionalFixed(const std::optional<double>& value, int decimals) {
    return value ? FixedText(*value, decimals) : "-";
}

QJsonObject ListingJson(const RunListing& run) {
    // A default QJsonValue is null, so each object has the same keys whether or not the run has
    // the value. QJsonObject keeps its keys sorted, so the order below is not the order in the
    // output.
    const auto number = [](const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    return {{"run", QString::fromStdString(run.runId)},
            {"kind", QString::fromStdString(run.kind)},
            {"state", QString::fromStdString(run.state)},
            {"start", QString::fromStdString(run.startedUtc)},
            {"cell", run.cellId ? QJsonValue(QString::fromStdString(*run.cellId)) : QJsonValue()},
            {"status", run.exitStatus ? QJsonValue(*run.exitStatus) : QJsonValue()},
            {"stopped", QString::fromStdString(run.endReason)},
            {"capacity_ah", number(run.ampHours)},
            {"energy_wh", number(run.wattHours)}};
}

void List(ArchiveConnection& archive, const Arguments& args) {
    const auto runs = ListRuns(archive, {args.Value("--cell"), SinceFrom(args)});
    std::string text;
    if (args.Has("--json")) {
        for (const RunListing& run : runs) {
            // Compact output has no line breaks of its own, so each line is one complete object.
            // Without runs the text is empty, whereas the table still prints its header.
            text += QJsonDocument(ListingJson(run)).toJson(QJsonDocument::Compact).toStdString() + "\n";
        }
    } else {
        // The widths are minimums: seven columns of 108 characters and six gaps of two make 120
        // and the newline. A longer cell name pushes the rest of its row to the right, and the
        // buffer leaves room for that; snprintf cuts whatever goes beyond it. Header and rows must
        // keep the same widths to line up.
        char line[512];
        std::snprintf(line, sizeof line, "%-36s  %-24s  %-9s  %-12s  %-11s  %8s  %8s\n", "run",
                      "start (UTC)", "kind", "cell", "state", "Ah", "Wh");
        text += line;
        for (const RunListing& run : runs) {
            // The strings made by value_or and OptionalFixed live until the end of this statement,
            // long enough for their c_str() pointers.
            std::snprintf(line, sizeof line, "%-36s  %-24s  %-9s  %-12s  %-11s  %8s  %8s\n",
                          run.runId.c_str(), run.startedUtc.c_str(), run.kind.c_str(),
                          run.cellId.value_or("-").c_str(), run.state.c_str(),
                          OptionalFixed(run.ampHours, 4).c_str(),
                          OptionalFixed(run.wattHours, 3).c_str());
            text += line;
        }
    }
    WriteOut(stdout, text);
}

void Show(ArchiveConnection& archive, const Arguments& args) {
    const RunDetail run = FindRun(archive, args.operands.at(1));
    const RunListing& l = run.listing;
    std::string text = "run: " + l.runId + "\nkind: " + l.kind + "\nstate: " + l.state +
                       "\nstart: " + l.startedUtc + "\nend: " + run.endedUtc +
                       "\ncell: " + l.cellId.value_or("-") +
                       "\nrated capacity: " + OptionalFixed(l.ratedAmpHours, 3) + " Ah" +
                       "\nstatus: " + (l.exitStatus ? std::to_string(*l.exitStatus) : "-") +
                       "\nstopped: " + l.endReason +
                       "\ncapacity: " + OptionalFixed(l.ampHours, 4) + " Ah" +
                       "\nenergy: " + OptionalFixed(l.wattHours, 3) + " Wh" +
                       "\nsamples and events: " + std::to_string(run.samples) +
                       "\ndevice: " + run.devicePort +
                       (run.deviceById.empty() ? "" : " (" + run.deviceById + ")") +
                       ", unit " + std::to_string(run.unit) +
                       "\ncalibration: " + run.calibration + "\nhost: " + run.host +
                       "\nsoftware: " + run.software + "\ncommand line: " + run.commandLine +
                       "\nprogram sha256: " + run.programSha256 + "\n";
    // Charge and energy are running totals at the start and end of a step, so the step's own share
    // is the difference: 1.2 Ah to 1.5 Ah prints 0.3 Ah. The times are printed as they stand.
    for (const StepFacts& s : run.steps) {
        text += "step " + std::to_string(s.count) + " (" + s.what + "): " +
                FixedText(s.startSeconds, 1) + " s to " + FixedText(s.endSeconds, 1) + " s, " +
                FixedText(s.endAmpHours - s.startAmpHours, 4) + " Ah, " +
                FixedText(s.endWattHours - s.startWattHours, 3) + " Wh, " + s.why + "\n";
    }
    WriteOut(stdout, text);
}

// FILE.bdf.csv and FILE.bdf.json from FILE, or from the name of the first.
void Export(ArchiveConnection& archive, const Arguments& args) {
    // The dereference relies on --bdf having a value by now; the refusal below is for a name that
    // is empty.
    std::string base = *args.Value("--bdf");
    // "cell7.bdf.csv" and "cell7" both give the base "cell7". A bare ".bdf.csv" leaves nothing and
    // is refused. Another ending stays: "cell7.csv" becomes "cell7.csv.bdf.csv".
    if (base.ends_with(".bdf.csv")) base.resize(base.size() - std::string(".bdf.csv").size());
    if (base.empty()) Refuse("--bdf needs a file name");
    const RunDetail run = FindRun(archive, args.operands.at(1));
    // Uses the id from the run that was found, not the operand as typed.
    const std::vector<ArchiveSample> rows = RunRows(archive, run.listing.runId);
    WriteWholeFile(base + ".bdf.csv", BdfCsvText(rows));
    WriteWholeFile(base + ".bdf.json", BdfMetadataText(run, rows));
}

// Each run copied is a line on stdout, then the counts.
void Push(ArchiveConnection& archive, const Arguments& args) {
    const ArchiveLocation target = ArchiveLocationOf(args.operands.at(1));
    // Both archives are open during the copy: the one passed in is the source, this one the
    // target.
    ArchiveConnection to(target);
    // Each id is written at once, so those already copied stay on stdout if a later run fails.
    const PushCount count = PushRuns(archive, to, [](const std::string& runId) {
        WriteOut(stdout, runId + "\n");
    });
    WriteOut(stdout, "copied " + std::to_string(count.copied) + ", already there " +
                         std::to_string(count.there) + ", still running " +
                         std::to_string(count.running) + "\n");
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The two numbers bound the operands after the verb: compare takes one to ten runs.
const std::vector<VerbDef>& RunsVerbs() {
    static const std::vector<VerbDef> verbs{
        {"list", 0, 0, {"--cell", "--since", "--json"}},
        {"show", 1, 1, {}},
        {"export", 1, 1, {"--bdf"}, {"--bdf"}},
        {"compare", 1, 10, {"--plot", "--x"}, {"--plot"}},
        {"report", 1, 1, {"--pdf"}, {"--pdf"}},
        {"push", 1, 1, {}},
    };
    return verbs;
}

void RunRuns(const Arguments& args) {
    // Comes before the archive is opened, so a wrong verb is turned away without touching it.
    const VerbDef& verb = VerbOf("runs", RunsVerbs(), args);
    ArchiveConnection archive(ArchiveFrom(args));
    // The names differ, so at most one branch runs. A verb added to the table needs a branch here
    // too, or it would end without doing anything.
    if (verb.name == "list") List(archive, args);
    if (verb.name == "show") Show(archive, args);
    if (verb.name == "export") Export(archive, args);
    if (verb.name == "compare") CompareRuns(archive, args);
    if (verb.name == "report") WriteRunReport(archive, args.operands.at(1), *args.Value("--pdf"));
    if (verb.name == "push") Push(archive, args);
}

}  // namespace pelmora::ctl
