// The metadata file an export writes for a run that never stored one: the live file's shape,
// made from what the archive recorded, and the calibration text it is read back from.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <filesystem>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/BdfExport.h"
#include "archive/CellStore.h"
#include "archive/ProcessIdentity.h"
#include "archive/RunQueries.h"
#include "records/BdfMetadata.h"

namespace pelmora::ctl {
namespace {

using std::chrono::system_clock;

// Each test has an empty archive in a directory of its own. It fills the tables through the store
// functions, closes that connection, and lets Exported read everything back over a new one. The
// result is compared with what BdfMetadataJson, the writer of the metadata text, makes of a record
// filled in by hand.
class BdfExportTest : public ::testing::Test {
  protected:
    BdfExportTest() {
        // mkdtemp replaces the X's in place, so the name must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bdf-export-test-XXXXXX";
        dir = ::mkdtemp(pattern);
        location = ArchiveLocationOf(dir + "/archive.sqlite");
    }
    ~BdfExportTest() override { std::filesystem::remove_all(dir); }

    // The run's own facts come from FindRun, its samples and events from RunRows; the text is
    // built from these two alone.
    std::string Exported(const std::string& runId) {
        ArchiveConnection archive(location);
        return BdfMetadataText(FindRun(archive, runId), RunRows(archive, runId));
    }

    std::string dir;
    ArchiveLocation location;
};

// The start has digits down to the nanosecond, so precision lost in the archive can show up in the
// comparison. The conversion compiles only where system_clock counts nanoseconds, as in libstdc++.
const system_clock::time_point kStart = system_clock::time_point(
    std::chrono::nanoseconds(1'767'225'600'123'456'789));

// A sample with a text is an event; its row carries only the two times, with no volts set. The
// time is the start plus whole milliseconds, so 61.5 s becomes 61500 ms.
ArchiveSample EventAt(double seconds, const std::string& text) {
    ArchiveSample event{BdfRow{}, std::nullopt, text};
    event.row.testSeconds = seconds;
    event.row.time = kStart + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    return event;
}

TEST_F(BdfExportTest, ARunThatStoredNoMetadataIsExportedInTheLiveShape) {
    const RunFacts facts{.runId = "4f1c0000-0000-4000-8000-000000000001", .kind = "run",
                         .started = kStart, .startedMonoNs = 5, .host = HostName(),
                         .software = "pelmora-ctl 1.4.0",
                         .commandLine = "pelmora-ctl run ir.toml --cell C1",
                         .programText = "[[step]]\ncc = 2\n", .devicePort = "/dev/ttyUSB0",
                         .deviceById = "usb-x", .unit = 3, .cellId = "C1",
                         .ratedAmpHours = 2.5, .cutoffVolts = 10.5};
    const StepFacts cc{.count = 1, .index = 1, .cycle = 0, .what = "cc 2.00 A",
                       .startSeconds = 0, .startAmpHours = 0, .startWattHours = 0,
                       .endSeconds = 60.25, .endAmpHours = 0.0335, .endWattHours = 0.41,
                       .endKey = "time", .why = "60 s passed", .ohms = std::nullopt,
                       .ohmsUncertainty = std::nullopt};
    const StepFacts ir{.count = 2, .index = 2, .cycle = 1, .what = "ir 1.00 A / 20.00 A",
                       .startSeconds = 60.25, .startAmpHours = 0.0335, .startWattHours = 0.41,
                       .endSeconds = 61.5, .endAmpHours = 0.04, .endWattHours = 0.5,
                       .endKey = "done", .why = "the pulse ended", .ohms = 0.02371,
                       .ohmsUncertainty = 0.00042};
    {
        // The block closes this connection before Exported opens the archive again.
        ArchiveConnection archive(location);
        AddCell(archive, {.id = "C1", .chemistry = "lead-acid", .ratedAmpHours = 2.5,
                          .note = "", .addedUtc = "2026-12-31T00:00:00Z"});
        InsertRun(archive, facts, "gone:1:1");
        // The calibration is not among the facts InsertRun takes, so it is set separately; the
        // next test leaves it out to get a run without a load.
        archive.Exec("UPDATE runs SET calibration = ? WHERE run_id = ?",
                     {QString::fromStdString(CalibrationText({0, 10000, 5, 9990})),
                      QString::fromStdString(facts.runId)});
        InsertSample(archive, facts.runId, 0, EventAt(0, "start"));
        // This sample has no text, which makes it a data point: it must not turn up among the
        // exported events.
        ArchiveSample point;
        point.row.testSeconds = 0.5;
        point.row.time = kStart + std::chrono::milliseconds(500);
        point.row.volts = 12.5;
        InsertSample(archive, facts.runId, 1, point);
        // The quotation marks check that the text survives storage and is escaped in the JSON as
        // the live writer does it.
        InsertSample(archive, facts.runId, 2, EventAt(61.5, "input off confirmed, \"twice\""));
        InsertStep(archive, facts.runId, cc);
        InsertStep(archive, facts.runId, ir);
        EndRun(archive, facts.runId, {.exitStatus = 0, .endReason = "program done",
                                      .ampHours = 0.04, .wattHours = 0.5, .summary = "s",
                                      .steps = {}});
    }
    // The expected record shows how the stored facts are carried over: the program's name is
    // dropped from the software text to leave 1.4.0, the kind becomes the command, and the command
    // line becomes the plan.
    BdfMetadata live{.softwareVersion = "1.4.0", .command = "run",
                     .plan = "pelmora-ctl run ir.toml --cell C1",
                     .programText = "[[step]]\ncc = 2\n", .ratedCapacityAh = 2.5,
                     .cutoffVolts = 10.5, .institution = std::nullopt, .cell = "C1",
                     .start = kStart,
                     .load = BdfLoad{.device = "/dev/ttyUSB0", .unit = 3,
                                     .calibration = {0, 10000, 5, 9990}},
                     .steps = {}, .events = {}, .exitStatus = 0, .stopped = "program done"};
    // The stored description is split at its first space: "ir 1.00 A / 20.00 A" gives the kind
    // "ir" and the setting "1.00 A / 20.00 A". The cc step measured no resistance, so its last two
    // values are empty.
    live.steps = {{1, 1, 0, "cc", "2.00 A", 0, 60.25, "time", "60 s passed", {}, {}},
                  {2, 2, 1, "ir", "1.00 A / 20.00 A", 60.25, 61.5, "done", "the pulse ended",
                   0.02371, 0.00042}};
    live.events = {{0, kStart, "start"},
                   {61.5, kStart + std::chrono::milliseconds(61500),
                    "input off confirmed, \"twice\""}};
    EXPECT_EQ(Exported(facts.runId), BdfMetadataJson(live));
}

// Killed before it read the load: no calibration, no status; a discharge has no program file.
TEST_F(BdfExportTest, AnInterruptedDischargeHasNoLoadNoProgramAndNoStatus) {
    const RunFacts facts{.runId = "4f1c0000-0000-4000-8000-000000000002", .kind = "discharge",
                         .started = kStart, .startedMonoNs = 5, .host = HostName(),
                         .software = "pelmora-ctl 1.4.0",
                         .commandLine = "pelmora-ctl discharge --current 2 --cutoff 10.5",
                         .programText = "discharge 2.000 A to 10.50 V\n",
                         .devicePort = "/dev/ttyUSB0", .deviceById = "", .unit = 1,
                         .cellId = std::nullopt, .ratedAmpHours = std::nullopt,
                         .cutoffVolts = 10.5};
    {
        ArchiveConnection archive(location);
        // The run is never passed to EndRun, and its identity belongs to no running process, so
        // when Exported reads it back it counts as interrupted.
        InsertRun(archive, facts, "gone:1:1");
    }
    // The port and unit were stored, yet no load is expected, because the calibration is absent.
    // The stored text describes the discharge and is not a program file, so it is left out too.
    const BdfMetadata live{.softwareVersion = "1.4.0", .command = "discharge",
                           .plan = facts.commandLine, .programText = std::nullopt,
                           .ratedCapacityAh = std::nullopt, .cutoffVolts = 10.5,
                           .institution = std::nullopt, .cell = std::nullopt, .start = kStart,
                           .load = std::nullopt, .steps = {}, .events = {},
                           .exitStatus = std::nullopt, .stopped = "interrupted"};
    EXPECT_EQ(Exported(facts.runId), BdfMetadataJson(live));
}

TEST(CalibrationTextTest, ReadsBackOnlyTheFourRegistersItWrites) {
    // 0 and 65535 are the two ends of a 16-bit register, so the round trip covers the whole range.
    const std::array<std::uint16_t, 4> registers{0, 10000, 65535, 9990};
    EXPECT_EQ(CalibrationRegisters(CalibrationText(registers)), registers);
    // Each text breaks the form in one way: nothing at all, a register short, 65536 just past 16
    // bits, a trailing space, registers out of order, a double space, and a negative value. The
    // reader gives no value for them and does not repair or cut them down.
    for (const std::string text : {"", "8=0 9=10000 10=0", "8=0 9=10000 10=0 11=65536",
                                   "8=0 9=10000 10=0 11=1 ", "9=0 8=10000 10=0 11=1",
                                   "8=0  9=10000 10=0 11=1", "8=-1 9=10000 10=0 11=1"}) {
        EXPECT_EQ(CalibrationRegisters(text), std::nullopt) << "'" << text << "'";
    }
}

}  // namespace
}  // namespace pelmora::ctl
