/*
 * Reads the load once, or again and again as a watch. Both commands settle their options before
 * they open the session, so a usage failure comes before any register is read. RunRead fills one
 * Reading from two register blocks and prints it in the chosen format. RunWatch builds a plan and
 * a list of row sinks, leaves the loop to the overload that takes them, and afterwards decides
 * from the broker and the tally whether the watch counts as a success.
 */
#include <cstdio>
#include <memory>

#include "records/CsvText.h"
#include "master/LoadSession.h"
#include "ctl/MqttRowSink.h"
#include "ctl/OptionValues.h"
#include "ctl/ReadTally.h"
#include "records/ReadingFormats.h"
#include "records/RowSink.h"
#include "records/StatusLine.h"
#include "ctl/Subcommands.h"
#include "ctl/UnitList.h"
#include "ctl/Watch.h"

namespace pelmora::ctl {

void RunRead(const Arguments& args) {
    AtMostOneOf(args, {"--json", "--csv"});
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    LoadSession session(device);
    Reading reading;
    // Taken before the two block reads, so the time marks the start of the reading.
    reading.time = std::chrono::system_clock::now();
    reading.unit = unit;
    reading.settings = session.ReadBlock(unit, RegisterKind::Holding);
    reading.measurements = session.ReadBlock(unit, RegisterKind::Input);
    if (args.Has("--json")) {
        WriteOut(stdout, ReadingJson(reading) + "\n");
    } else if (args.Has("--csv")) {
        WriteOut(stdout, CsvLine(ReadingCsvHeader()) + CsvLine(ReadingCsvFields(reading)));
    } else {
        WriteOut(stdout, ReadingTable(reading));
    }
}

namespace {

std::string UnitsText(const std::vector<int>& units) {
    std::string text = units.size() > 1 ? "units " : "unit ";
    for (std::size_t i = 0; i < units.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(units[i]);
    }
    return text;
}

}  // namespace

void RunWatch(const Arguments& args) {
    AtMostOneOf(args, {"--json", "--csv"});
    WatchPlan plan;
    plan.interval = Nanoseconds(*SecondsFrom(args, "--interval", kShortestInterval));
    plan.count = WholeFrom(args, "--count", 1, 1'000'000'000);
    if (const auto seconds = SecondsFrom(args, "--duration", 0)) {
        plan.duration = Nanoseconds(*seconds);
    }
    plan.reconnect = !args.Has("--no-reconnect");
    // This form serves the messages, while the session below gets the name it can follow on a
    // reopen. The call also rejects --port together with --device, which DeviceNameFrom does not.
    const std::string device = DeviceFrom(args);
    const std::vector<int> units = UnitsFrom(args);
    const UnitColumn unitColumn = units.size() > 1 ? UnitColumn::Included : UnitColumn::Omitted;
    auto mqttSettings = MqttSettingsFrom(args);

    StopSignals stops;
    LoadSession session(DeviceNameFrom(args));
    std::unique_ptr<RowSink> rows;
    if (args.Has("--json")) {
        rows = std::make_unique<JsonRowSink>(stdout);
    } else {
        rows = std::make_unique<CsvRowSink>(stdout, unitColumn);
    }
    // Rows on the terminal already show what the live line would.
    StatusLine status(StderrIsTerminal() && !StdoutIsTerminal());
    // The sinks keep using status, and the destructor of the MQTT sink may still write notices to
    // it, so status has to be declared before them.
    ProgressSink progress(status, device, unitColumn);
    ReadTally tally;
    std::vector<RowSink*> sinks{rows.get(), &progress, &tally};
    std::optional<MqttRowSink> mqtt;
    // The list holds a pointer to the object inside mqtt, so mqtt must not be reset or emplaced
    // again while the watch runs.
    if (mqttSettings) sinks.push_back(&mqtt.emplace(std::move(*mqttSettings), status));
    RunWatch(session, units, plan, sinks, stops,
             [&status](const std::string& line) { status.Note(line); });
    // Close waits for the queue and does not throw on a refusal; Check then turns a refusal into
    // the failure, with the count of lost readings as it stands after that wait.
    if (mqtt) {
        mqtt->Close();
        mqtt->Check();
    }
    if (!tally.AnyRead()) {
        throw CtlFailure(ExitStatus::NoAnswer,
                         device + ": not one reading of " + UnitsText(units) +
                             " could be read during the watch; check the cable, the unit "
                             "address (--unit) and that the load is switched on");
    }
}

}  // namespace pelmora::ctl
