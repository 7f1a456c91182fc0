/*
 * Holds the command line as data: for each subcommand its synopsis, options, operand limits, help
 * text, completion words and the function that runs it. Commands() builds the table through
 * MakeCommands on its first call and then hands out the same vector, and CommandNamed searches it
 * and returns a pointer into it. PortOptions keeps the options common to the commands apart from
 * that table. The helpers write the longer help texts and the word lists, drawing many of their
 * limits and names from the constants and tables of other modules, so that those figures follow
 * the code.
 */
#include <string>

#include "ctl/ArchiveRecording.h"
#include "ctl/ArchiveVerbs.h"
#include "ctl/CommandLine.h"
#include "ctl/OptionValues.h"
#include "ctl/ServeHelp.h"
#include "ctl/Subcommands.h"
#include "link/PortsDirectory.h"
#include "master/SetValues.h"
#include "mqtt/BrokerUrl.h"
#include "mqtt/MqttSettings.h"
#include "programs/DischargeRun.h"
#include "programs/ProgramFile.h"
#include "programs/SwitchOff.h"
#include "records/NumberText.h"
#include "records/SmallFile.h"
#include "scpi/ListenAddress.h"

namespace pelmora::ctl {

namespace {

// Makes the help of set from kModeSetValues, the table that ModeNames and SetOperandWords also
// walk, so a mode added there appears in this help and in the completion together. The ranges are
// worked out at run time and not typed in, so they follow MaxRaw and SetValueText.
std::string SetValueRanges() {
    std::string text = "The set values, in the units of their mode, and what the load takes:\n";
    // Both figures come from raw values: the highest one gives the upper end of the range, and raw
    // value 1 gives the size of one step. In a mode counted in hundredths, for instance, raw 1
    // would be a step of 0.01 and a highest raw value of 5000 would be 50.
    for (const ModeSetValue& m : kModeSetValues) {
        // The name is padded to 12 columns, so current, with 7 letters, gets 5 spaces and
        // resistance, with 10, gets 2. The subtraction is unsigned: for a quantity longer than 12
        // characters it would wrap round to an enormous count and the string constructor would
        // throw, so a longer name needs a wider column here.
        text += "  " + std::string(m.quantity) + std::string(12 - m.quantity.size(), ' ') +
                "0 to " + SetValueText(m.mode, MaxRaw(m.mode)) + " in steps of " +
                SetValueText(m.mode, 1) + " (mode " + std::string(m.name) + ")\n";
    }
    // Unlike the lines above, this paragraph is plain text: the exit status, the order of the
    // checks and the number of resends are written out by hand, and nothing here ties them to the
    // code that does the work. A change there has to be carried over to these words.
    return text +
           "A value outside its range, or finer than its steps, ends with status 2 before\n"
           "anything is sent. Setting a value does not change the mode. Every write is\n"
           "verified by a read-back that must find the value; a write whose echo is lost or\n"
           "garbled is sent again, up to twice, before it.\n";
}

// Takes std::size_t so that the queue limits and the file limit go through one conversion to text,
// whatever integer type they have. The argument is converted first, so a negative one would come
// out as a very large number.
std::string Number(std::size_t n) {
    return std::to_string(n);
}

// The help of discharge, put together when the table is made. The time allowed for confirming the
// input off appears twice, for the run and for the off guard, and both take it from
// kOffConfirmLimit, so the two cannot disagree. count() gives a bare number and the s after it is
// plain text, so the constant has to stay in seconds for the help to be right. The exit statuses
// and the reopening once a second are typed in.
std::string DischargeDetails() {
    // Neighbouring literals are joined into one before any + is evaluated, and each + then has a
    // std::string on one side, from std::to_string or from the sum so far. A + between two bare
    // literals would not compile. The line breaks are set by hand, so an inserted number of
    // another width changes the length of its line without rewrapping the paragraph.
    return "The run: the load is read, and refused if its input is already on (unless --force);\n"
           "the set value and the mode are written and the input switched on, each verified; a\n"
           "sample is taken every interval until a guard trips; then the input is switched off\n"
           "and its off confirmed. A start that fails before the input is switched on (the set\n"
           "value or the mode refused or unanswered) ends with the status of that failure and\n"
           "says that nothing was switched on.\n"
           "\n"
           "The guards: the voltage below the cutoff on N samples in a row (a single sag under a\n"
           "load step does not end a run, and a sample that could not be read neither counts nor\n"
           "breaks a run of low ones); the charge and the energy drawn, by the larger of the\n"
           "load's counters and our own integral; the time; either temperature; the load\n"
           "reporting its input off; no reading for the link grace.\n"
           "\n"
           "A device that goes away (an adapter unplugged or reset) is reopened once a second,\n"
           "--port N resolving its link afresh each time, while the run's clock and guards go\n"
           "on: back within the link grace, the run goes on. Every loss, attempt and return is\n"
           "an event row. It is taken back only as the same device, as watch says.\n"
           "\n"
           "The load is never left on by us: Ctrl-C, SIGTERM, SIGHUP, a lost link, a failed\n"
           "verification and any error end the run by switching the input off, retried until\n"
           "the load confirms it or " +
           std::to_string(kOffConfirmLimit.count()) +
           " s pass; a device that has gone away is reopened once a\n"
           "second for that until --off-deadline, or a second Ctrl-C. If it cannot be\n"
           "confirmed, stderr says so and the exit status is 8. For what the run cannot catch (SIGKILL, the out-of-memory killer,\n"
           "a crash) an off guard is started before the input is switched on: a small process\n"
           "(pelmora-ctl --off-guard, not for use by hand) in a session of its own, so that a\n"
           "kill of the run's process group does not reach it. It holds the run's descriptor\n"
           "of the port and touches the line only once the run has ended without its own\n"
           "confirmed off; then it sends the off and confirms it by a read-back that shows the\n"
           "input off, asking a load that is there for up to " +
           std::to_string(kOffConfirmLimit.count()) +
           " s and waiting for a device that is gone\n"
           "up to --off-deadline (taken back only as the same device), says so on stderr and\n"
           "adds an event row to the CSV. The run replaces a guard that ended; one that cannot\n"
           "have a guard switches the input off and ends.\n"
           "\n"
           "On a terminal a live line on stderr shows V, A, W, the time, mAh, Wh and the time to\n"
           "the cutoff once it can be estimated. The CSV has every sample with the columns of\n"
           "watch, and event rows (start, each guard that tripped, input off confirmed, errors)\n"
           "with their text in the last column, event; each row is flushed as it is written, and\n"
           "a row that cannot be written ends the run (status 1, after the input is off). At the\n"
           "end a summary on stdout: why it stopped, the duration, the capacity and energy by the\n"
           "load's counters (end less start) and by our own integral of I and V*I over time, the\n"
           "start, mean and end voltage, and the highest temperature. The plot is replaced whole\n"
           "or not at all.\n";
}

// The words offered after set mode, in the order of kModeSetValues. Just the names are taken; the
// quantities, such as current, belong to the first operand and come from SetOperandWords.
std::vector<std::string> ModeNames() {
    std::vector<std::string> names;
    // emplace_back builds a std::string of its own from each name, as OperandDef keeps its words
    // as strings.
    for (const ModeSetValue& m : kModeSetValues) names.emplace_back(m.name);
    return names;
}

// The first operand of set is either the word mode or a quantity, and the second is a mode's name
// or a number. So mode stands first here and the quantities follow it, while the second operand
// after a quantity has no entry in the table, as there is no list of words to offer for a number.
std::vector<std::string> SetOperandWords() {
    std::vector<std::string> words{"mode"};
    for (const ModeSetValue& m : kModeSetValues) words.emplace_back(m.quantity);
    return words;
}

// The options of an MQTT broker, after a command's own.
std::vector<OptionDef> WithMqtt(std::vector<OptionDef> options) {
    // watch and serve share these, so that the broker's options read the same in both. Only
    // --mqtt-queue has a default: a command gets kDefaultMqttQueue from Value even when the option
    // was not given, while Has still says no. The others give nothing from Value until they are
    // given. The two ports and the name of the password variable are taken from constants, so the
    // help follows a change to them.
    std::vector<OptionDef> mqtt{
        {"--mqtt", "URL",
         "also publish every reading to an MQTT broker:\n"
         "mqtt://HOST[:PORT]/TOPIC-PREFIX, port " +
             std::to_string(kMqttPort) + ";\nmqtts://HOST[:PORT]/TOPIC-PREFIX for TLS, port " +
             std::to_string(kMqttTlsPort)},
        {"--mqtt-user", "NAME", "the user name to give the broker"},
        {"--mqtt-password-file", "FILE",
         "its password: the first line of FILE; without this option,\n" +
             std::string(kMqttPasswordVariable) + " if set. Never on the command line."},
        {"--mqtt-tls", "CAFILE",
         "TLS to the broker, whose certificate CAFILE must vouch for;\n"
         "mqtts:// without it trusts the system's certificate authorities"},
        {"--mqtt-queue", "N",
         "readings kept while the broker is away, 1 to " + Number(kMaxMqttQueue) +
             ";\nbeyond that the oldest go, and stderr says how many",
         Number(kDefaultMqttQueue)},
    };
    // options is the function's own copy, taken by value, so appending to it changes nothing for
    // the caller. Names are not compared here: a command that already had an option called --mqtt
    // would end up with two of them.
    options.insert(options.end(), mqtt.begin(), mqtt.end());
    return options;
}

// Builds the whole table afresh at each call, which is why Commands() keeps the result. Each
// CommandDef is filled by position: name, synopsis, summary, options, fewest operands, most
// operands, details, runner, operand words. A field put in the middle of the struct would shift
// the values given here, while one added at the end with a default needs no change. The two bare
// numbers in an entry are thus its limits: 1 and 1 for run, which takes one program file, and 2
// and 2 for set.
std::vector<CommandDef> MakeCommands() {
    // Used by read alone. watch and runs spell out a --json of their own, since theirs prints one
    // object a line and not a single one.
    const OptionDef json{"--json", "", "one JSON object"};
    // The lower limit as text, for the help of --interval in watch and serve. discharge takes its
    // limit from kShortestSampleSeconds instead, so the two can differ. Showing the limit does not
    // enforce it: the table describes options and checks no values.
    const std::string shortest = ShortText(kShortestInterval);
    // The --interval of watch. The last field is the default, kept as text like a value typed by
    // the user: with no --interval given, Value returns 1 and Has stays false. serve has an entry
    // of its own, as there the option goes with --mqtt.
    const OptionDef interval{"--interval", "S",
                              "seconds between readings, at least " + shortest +
                                  ";\ns, m or h may follow the number",
                              "1"};
    // Names, synopses and summaries are views, so they must be literals or other text that
    // outlives the table; a std::string made here would be gone once it was built. Help, defaults
    // and details own their text and can be put together from numbers. An option has no mark for
    // being required: the word at --cutoff is just help. Among the operand words an empty list
    // stands for a file name, as after cal save. The limits of runs and cells span all their
    // verbs, and VerbOf checks the count for the verb given.
    return {
        {"read",
         "read [--json | --csv] LOAD",
         "one reading of the settings and the measurements",
         {json, {"--csv", "", "a header line and one row (RFC 4180)"}},
         0,
         0,
         "Without --json or --csv a table for a person. The values: time (ISO 8601 with the UTC\n"
         "offset), mode, input, the set value of the active mode, voltage V, current A, power\n"
         "W, resistance ohm, both temperatures in degrees Celsius, capacity mAh, energy Wh and\n"
         "running time min, each with the decimals of its register.\n",
         RunRead},
        {"watch",
         "watch [--json | --csv] [--interval S] [--count N] [--duration D] [--mqtt URL] LOAD",
         "a reading every interval, as CSV rows or JSON lines, and to an MQTT broker",
         WithMqtt({{"--json", "", "one JSON object a line instead of CSV"},
                   {"--csv", "", "CSV rows, as without --json"},
                   interval,
                   {"--count", "N", "stop after N rounds (a row for each unit)"},
                   {"--duration", "D", "stop after D seconds (s, m or h may follow)"},
                   {"--no-reconnect", "", "end at the first loss of the device (status 4)"}}),
         0,
         0,
         "Rows go to stdout until Ctrl-C, --count or --duration: CSV (RFC 4180, UTF-8, a header\n"
         "first, the columns of read --csv) or with --json one object a line, each naming its\n"
         "unit. A row whose read failed leaves what it could not read empty (null in JSON), a\n"
         "line on stderr says why, and the watch goes on; a watch that could not read one\n"
         "reading of any unit ends with status 4. With stdout redirected and stderr on a\n"
         "terminal, a live line on stderr shows V, A, W, mAh and the time elapsed.\n"
         "\n"
         "A device that goes away (an adapter unplugged or reset) is reopened once a second,\n"
         "--port N resolving its link afresh each time; meanwhile the rows go on with their\n"
         "values empty, after one line on stderr, and a line says when it is back. It is\n"
         "taken back only as the same device: at the path it was opened by (never the\n"
         "/dev/ttyUSB<N-1> of a port without a link), the same USB adapter (its by-id name\n"
         "or serial), and the same load (the unit answers with the calibration registers\n"
         "8-11 it had at the start). Anything else there is only read from, and stderr says\n"
         "\"another device at PATH; waiting for the load\".\n"
         "\n"
         "Several units on one line: --unit 1,2,5 reads them in turn, one request at a time,\n"
         "a row for each unit in every round, with a unit column after the time. A unit that\n"
         "sends nothing costs its time-out and one retry, and is not asked for its second\n"
         "block in that round.\n"
         "\n"
         "With --mqtt each row also goes, as the JSON object of --json, to PREFIX/<unit>/reading\n"
         "(QoS 1). PREFIX/<unit>/status holds the unit's state, retained: online (it answered\n"
         "its last poll), silent (nothing usable came) or offline (nobody polls it: the watch\n"
         "ended). PREFIX/status is online while pelmora-ctl is connected and offline after it,\n"
         "also as its last will when it dies without a word. Polling never waits for the\n"
         "broker: a broker away is tried again after 1 s, doubling up to 30 s, while readings\n"
         "wait in the queue of --mqtt-queue. A refusal that waiting cannot heal (a wrong user\n"
         "name or password, not authorised, the broker's certificate or host name not trusted,\n"
         "the protocol refused) ends the watch at once with status 9. Commands are not taken\n"
         "over MQTT.\n",
         RunWatch},
        {"set",
         "set (mode cc|cv|cw|cr | current A | voltage V | power W | resistance OHM) LOAD",
         "writes the mode, or the set value of a mode",
         {},
         2,
         2,
         SetValueRanges(),
         RunSet,
         {{"", SetOperandWords()}, {"mode", ModeNames()}}},
        {"on",
         "on LOAD",
         "switches the load's input on",
         {},
         0,
         0,
         "The load draws what its mode and set value ask for. Verified like every write.\n",
         RunOn},
        {"off",
         "off LOAD",
         "switches the load's input off",
         {},
         0,
         0,
         "Verified like every write.\n",
         RunOff},
        {"cal",
         "cal (save FILE | load FILE [--dry-run] [--force]) LOAD",
         "saves the four calibration registers to a file, or loads them",
         {{"--dry-run", "", "load: show what would change, write nothing"},
          {"--force", "", "load: a file saved from another unit address too"}},
         2,
         2,
         "save reads holding registers 8 to 11 (voltage offset and coefficient, current\n"
         "offset and coefficient) and writes them to FILE as JSON with the unit, the time,\n"
         "each raw value and its meaning; FILE is replaced whole or not at all (a symbolic\n"
         "link stays, and the file it leads to is replaced).\n"
         "\n"
         "load shows each register's value on the load and in FILE (old -> new), then writes\n"
         "those that differ in the order 8 to 11, verifying each. If one fails, those already\n"
         "changed are written back and verified, stdout shows what each register holds, and\n"
         "the status is that of the failure. A file saved from another unit is refused unless\n"
         "--force, and so is a coefficient of 0, a unit outside 1 to 247, what is not a\n"
         "regular file (a FIFO, a device) and a file larger than " +
             Number(kSmallFileLimit / 1024) +
             " KiB. Text from the\n"
             "file is shown with control characters escaped.\n",
         RunCal,
         {{"", {"save", "load"}}, {"save", {}}, {"load", {}}}},
        {"discharge",
         "discharge (--current A | --power W | --resistance OHM) --cutoff V\n"
         "[--cutoff-samples N] [--max-ah AH] [--max-wh WH] [--max-time T] [--max-temp C]\n"
         "[--interval S] [--link-grace S] [--off-deadline T] [--csv FILE]\n"
         "[--csv-format F] [--plot FILE] [--force] [--cell ID]\n"
         "[--archive PATH|URL | --no-archive] LOAD",
         "discharges a battery to a cutoff voltage and reports what it held",
         WithArchive({{"--current", "A", "discharge at this constant current (mode cc)"},
          {"--power", "W", "... at this constant power (mode cw)"},
          {"--resistance", "OHM", "... through this constant resistance (mode cr)"},
          {"--cutoff", "V", "stop below this voltage (required)"},
          {"--cutoff-samples", "N", "... once N samples in a row are below it", "3"},
          {"--max-ah", "AH", "stop once this much charge is drawn"},
          {"--max-wh", "WH", "stop once this much energy is drawn"},
          {"--max-time", "T", "stop after this time (s, m or h may follow)"},
          {"--max-temp", "C",
           "stop when either of the load's own temperatures (not the\n"
           "battery's) is above C degrees Celsius"},
          {"--interval", "S",
           "seconds between samples, at least " + ShortText(kShortestSampleSeconds) +
               ", as in run",
           "1"},
          {"--link-grace", "S", "stop when no reading has come for S seconds", "5"},
          {"--off-deadline", "T",
           "after a lost link, how long to go on reopening the device to\n"
           "switch the input off (s, m or h may follow); the off guard\n"
           "waits as long",
           "10m"},
          {"--csv", "FILE", "every sample and every event as CSV"},
          {"--csv-format", "F",
           "its columns: default (those of watch) or bdf (the Battery\n"
           "Data Format's, as run writes them)"},
          {"--plot", "FILE", "voltage and current over time, FILE ending in .svg or .png"},
          {"--force", "", "start even when the input is already on"}}),
         0,
         0,
         DischargeDetails(),
         RunDischarge},
        {"run",
         "run PROGRAM.toml [--csv FILE | --institution NAME] [--plot FILE] [--summary FILE]\n"
         "[--force] [--cell ID] [--archive PATH|URL | --no-archive] LOAD",
         "runs a battery test program: steps, rests, resistance pulses and loops",
         WithArchive({{"--csv", "FILE",
           "every sample read, as a table of the Battery Data Format, and\n"
           "its metadata beside it (NAME.bdf.json for NAME.bdf.csv)"},
          {"--institution", "NAME",
           "with --cell: the BDF's files as INSTITUTION__CELL__YYYYMMDD_NNN.bdf.csv\n"
           "in the working directory, NNN the first number free that day"},
          {"--plot", "FILE",
           "voltage and current over time with the steps' bounds, and the\n"
           "internal resistance against the state of charge; .svg or .png"},
          {"--summary", "FILE", "the summary as JSON, the file replaced whole"},
          {"--force", "", "start even when the input is already on"}}),
         1,
         1,
         "PROGRAM.toml (TOML) is read and checked whole before the port is opened; a fault\n"
         "ends with status 2 and a line FILE:LINE:COLUMN: what is wrong. A value is a number\n"
         "in the unit below, or a text with its unit: \"500 mA\", \"10 min\", \"250 mAh\",\n"
         "\"4.1 V\", \"1500 mW\", \"5 mV/s\"; a current may be a C-rate of [battery] capacity,\n"
         "\"0.2C\" or \"C/20\". It holds:\n"
         "  interval = S          seconds between samples, at least 0.1 (1)\n"
         "  log = { every = S, voltage = V, charge = AH }   a row of the CSV when any is\n"
         "                        reached since the last row (without it: every sample), and\n"
         "                        a step's first and last sample always\n"
         "  [guards]              hold in every step, rests included, on every sample:\n"
         "    cutoff = V          the lowest voltage (required) ...\n"
         "    cutoff_samples = N  ... on N samples in a row (3); also the count for the\n"
         "                        voltage and current conditions of the steps\n"
         "    max_load_temperature (either of the load's own sensors, not the battery's;\n"
         "    max_temperature is its old name), max_time (s), max_charge (Ah),\n"
         "    max_energy (Wh), link_grace (s, 5)\n"
         "  [battery] capacity = AH   the rated charge, for the state of charge\n"
         "    resistance = OHM    what you expect: a warning for a pulse too small for it\n"
         "  [[step]] in order, each one of:\n"
         "    cc = A, cv = V, cw = W or cr = OHM with until = { ... }, one or more of\n"
         "      voltage_below, voltage_above, current_below (not cc), charge (Ah),\n"
         "      energy (Wh), time (s), load_temperature_above (temperature_above before),\n"
         "      voltage_drop (V from the step's first reading), voltage_rate_below (V/s,\n"
         "      the slope over the time two 0.1 V steps take at that rate); whichever comes\n"
         "      first. The readings go in 0.1 V steps: below X is a voltage under X - 0.05\n"
         "    rest = S            the input off for S seconds, still sampled; an until may\n"
         "                        end it sooner (voltage_rate_below: when it has settled)\n"
         "    profile = { file = \"F.csv\", of = \"current\" or \"power\", repeat = false }\n"
         "      a value a line, time,value, from that second of the step to the next line's;\n"
         "      the last line's time ends it, or a pass of it repeated until its until\n"
         "    ir = { i1 = A, i2 = A, t1 = S, t2 = S }   the internal resistance: i1 for\n"
         "      t1 (10), then i2 for t2 (1); R = (V1 - V2) / (I2 - I1), each end the mean\n"
         "      of its part's last third of readings; with its uncertainty, or \"below\n"
         "      resolution\" where that is not below the value\n"
         "    repeat = N or true, with [[step.step]] inside and an optional until: the\n"
         "      steps N times, or until its condition (since the loop began); cycle = true:\n"
         "      its passes are the BDF's cycles, instead of those of the outermost loops\n"
         "    interval = S        this step's own sample interval\n"
         "Set values and levels finer than the load's steps, or outside its ratings, are\n"
         "refused, as are unknown keys, a step without an end and a loop that cannot end.\n"
         "\n"
         "The run: the load is read and refused if its input is on (unless --force); each\n"
         "step's set value and mode are written and verified, the input is switched on\n"
         "for a step that draws and off for a rest. A guard, Ctrl-C, SIGTERM, SIGHUP, a\n"
         "lost link or any error ends the program; however it ends, the input is switched\n"
         "off and its off confirmed (else status 8). The off guard of discharge covers a\n"
         "program too; a start that fails before the input is on says nothing was switched\n"
         "on.\n"
         "\n"
         "The CSV, a table of the Battery Data Format: Test Time / s, Voltage / V, Current / A\n"
         "(negative while the battery discharges), Unix Time / s, Cycle Count / 1 (passes of\n"
         "the outermost loops begun, or of the loop with cycle = true), Step Count / 1 (steps\n"
         "begun), Step Index / 1 (the data point's place in its step, from 1), Discharging\n"
         "Capacity / Ah, Discharging Energy / Wh, Power / W, Internal Resistance / Ohm (on the\n"
         "row that ended a pulse); a row for each sample read, and a last one at the end with\n"
         "the totals. Beside it NAME.bdf.json: the program and its SHA-256, the steps, the\n"
         "events, the load and its calibration, the rated capacity, the cutoff, the version.\n"
         "The summary on stdout: why it stopped, the totals, each step with its start, end, charge, energy and end\n"
         "reason, and each internal resistance with its state of charge.\n",
         RunTestProgram,
         {{"", {}}}},
        {"runs",
         "runs (list [--cell ID] [--since DATE] [--json] | show RUN |\n"
         "export RUN --bdf FILE | compare RUN... --plot FILE [--x AXIS] |\n"
         "report RUN --pdf FILE | push URL)\n"
         "[--archive PATH|URL]",
         "the runs in the archive: list, show, export, compare, report, push",
         {{"--cell", "ID", "list: only the runs of this cell"},
          {"--since", "DATE", "list: only runs begun since DATE (2027-01-05, UTC) or a time"},
          {"--json", "", "list: one JSON object a line"},
          {"--bdf", "FILE",
           "export: FILE.bdf.csv and FILE.bdf.json, each replaced whole\n"
           "(FILE may end in .bdf.csv)"},
          {"--plot", "FILE", "compare: the runs' voltage overlaid, FILE ending in .svg or .png"},
          {"--x", "AXIS", "compare: against time, charge, energy or soc", "time"},
          {"--pdf", "FILE", "report: the run's report as PDF, replaced whole"},
          {"--archive", "PATH|URL", "the archive: an SQLite file or a\npostgresql:// URL",
           "$XDG_DATA_HOME/pelmora/archive.sqlite"}},
         1,
         1000,
         "Every discharge and run is recorded in the archive unless --no-archive: the run's id\n"
         "(a UUID), its start and end, host, software, command line, program and its SHA-256,\n"
         "device, unit and calibration registers, cell, status and end reason, the summary,\n"
         "its steps and every row of its Battery Data Format file. Samples are committed at\n"
         "least every second; a run whose program was killed, or cut off by a power loss, keeps\n"
         "them and is marked interrupted when any program next opens the archive.\n"
         "\n"
         "RUN is a run's id or the start of it that names one run alone. list prints, oldest\n"
         "first, each run's id, start, kind, cell, state (running, ended or interrupted),\n"
         "capacity and energy. show prints one run whole. export writes the run's rows again as\n"
         "the Battery Data Format file it wrote live, byte for byte, and beside it the metadata\n"
         "file as the run last wrote it (for a run that wrote none, one of the same form made\n"
         "from its record, the command line as its plan). compare overlays the voltage of up\n"
         "to 10 runs against the time, the charge or energy drawn, or the state of charge\n"
         "(against the rated capacity where the run or its cell has one, else against what the\n"
         "run drew), with a legend of each run's cell, start and capacity. report writes one run's\n"
         "report: summary, pass or fail against the limits of the program's [pass] table\n"
         "(capacity_at_least = \"95 %\" of the rated capacity or \"1.9 Ah\", energy_at_least =\n"
         "\"20 Wh\", resistance_at_most = \"50 mOhm\"), plot, steps, resistances, program,\n"
         "calibration, device and software.\n"
         "\n"
         "push copies to URL (a postgresql:// URL or another archive file) every run of the\n"
         "archive that is not there yet, with its cell, steps and rows, each run in one\n"
         "transaction: a push cut off leaves every run there whole or not at all, and the next\n"
         "push goes on where it stopped. Runs still being recorded wait for a later push. Safe\n"
         "to run from cron. The password is never on the command line: libpq reads it from\n"
         "the passfile (PGPASSFILE, ~/.pgpass) or the connection from the service file\n"
         "(service=NAME in the URL, PGSERVICEFILE).\n",
         RunRuns,
         {{"", VerbNames(RunsVerbs())}}},
        {"cells",
         "cells (add ID --chemistry C --capacity AH [--note TEXT] |\n"
         "list [--grade P,P...] | show ID [--grade P,P...] [--plot FILE])\n"
         "[--archive PATH|URL]",
         "the cells under test: add one, list them, a cell's capacity fade and health",
         {{"--chemistry", "C", "add: the cell's chemistry, li-ion, lifepo4, lead-acid ..."},
          {"--capacity", "AH", "add: its rated capacity"},
          {"--note", "TEXT", "add: a note kept with it"},
          {"--grade", "P,P...",
           "list, show: bins by state of health, percentages high to\n"
           "low; 95,90,80: 95 % and above, 90 to 95 %, 80 to 90 %,\nbelow 80 %"},
          {"--plot", "FILE",
           "show: the state of health against the run, FILE ending in\n.svg or .png"},
          {"--archive", "PATH|URL", "the archive: an SQLite file or a\npostgresql:// URL",
           "$XDG_DATA_HOME/pelmora/archive.sqlite"}},
         1,
         2,
         "A cell is added once; discharge and run take it with --cell ID. show prints, for each\n"
         "run of the cell that ended by its own end (status 0), its capacity, energy and mean\n"
         "internal resistance, and its state of health: the capacity over the rated one and\n"
         "over the cell's first; then the fade of capacity (least squares, in percent of the\n"
         "first a run and a 30 days) and the trend of the resistance. A run cut short or\n"
         "interrupted is not counted. With --grade, list sorts every cell into its bin by the\n"
         "state of health against its rated capacity of its latest run. show --plot draws the\n"
         "state of health, over the rated capacity and over the first, against the run.\n",
         RunCells,
         {{"", VerbNames(CellsVerbs())}}},
        {"serve",
         "serve [--listen ADDR:PORT] [--max-clients N] [--mqtt URL\n"
         "[--mqtt-discovery homeassistant] [--mqtt-control] [--interval S]] LOAD\n"
         "serve --mqtt URL --mqtt-discovery-remove [--unit N]",
         "the load as a SCPI instrument on a raw TCP socket",
         WithMqtt({{"--listen", "ADDR:PORT",
                    "where to listen; 0.0.0.0:5025 for every network,\n"
                    "[::1]:5025 for IPv6, port 0 for any free port",
                    "127.0.0.1:" + std::to_string(kScpiRawPort)},
                   {"--max-clients", "N", "clients at once, 1 to 1000; more are refused", "8"},
                   {"--interval", "S", "with --mqtt: seconds between readings, at least " + shortest,
                    "1"},
                   {"--mqtt-discovery", "homeassistant",
                    "with --mqtt: retained discovery messages under homeassistant/,\n"
                    "a sensor for each quantity"},
                   {"--mqtt-control", "",
                    "with --mqtt: the input, mode and set value from the broker;\n"
                    "gives every user of the broker who may publish control of the load"},
                   {"--mqtt-discovery-remove", "",
                    "with --mqtt: remove the retained discovery messages of the unit\n"
                    "and end, without opening the port"}}),
         0,
         0,
         ServeDetails(),
         RunServe},
    };
}

}  // namespace

// Kept apart from the table of commands so that these options need not be repeated in each entry.
// The reference returned is to one vector that lives until the program ends, so a caller may keep
// it. Its text is settled at the first call: a change to the environment after that does not show
// in the help.
const std::vector<OptionDef>& PortOptions() {
    // The directory that applies to this user, XDG_CONFIG_HOME included, not the usual one.
    const auto ports = PortsDirectoryOfThisUser();
    // ports may be empty, and then the usual directory is named in words; that arm is made a
    // std::string so that both arms of the choice have one type. Without a link, port N stands for
    // the device numbered one lower, as those count from 0: --port 3 is /dev/ttyUSB2. The limits
    // of the unit come from kFirstUnit and kLastUnit, while the 1 to 20 of the port is typed in.
    // Of the three, --unit alone has a default.
    static const std::vector<OptionDef> options{
        {"--port", "N",
         "port number 1 to 20: the link COM<N> in " +
             (ports ? ports->string() + "/" : std::string("~/.config/pelmora/ports/")) +
             ",\nelse /dev/ttyUSB<N-1>"},
        {"--device", "PATH", "the serial device itself"},
        {"--unit", "N",
         "Modbus unit address of the load, " + std::to_string(kFirstUnit) + " to " +
             std::to_string(kLastUnit) + "; watch also takes\na list of several on one line, 1,2,5",
         "1"},
    };
    return options;
}

// The table is built when first asked for and not at start-up, so the globals of other files are
// ready by the time main leads here. The language makes that first build happen once, even with
// several threads. What MakeCommands calls, such as ServeDetails or WithArchive, must not call
// Commands() in turn: entering the initialisation of a static again while it is still running is
// undefined behaviour.
const std::vector<CommandDef>& Commands() {
    static const std::vector<CommandDef> commands = MakeCommands();
    // The vector is const and is never resized, so pointers and references to its entries stay
    // good until the program ends; the command pointer in Invocation needs that.
    return commands;
}

// Finds a subcommand by its exact name, letter case included; an abbreviation such as dis does not
// find discharge. The search goes from the first entry to the last, which is quick enough for a
// table this short, and were two entries to share a name, the first would win. The caller gets a
// pointer into the table and must not delete it.
const CommandDef* CommandNamed(std::string_view name) {
    // c has to be a reference: a copy would end with its turn of the loop, and the address
    // returned below would dangle.
    for (const CommandDef& c : Commands()) {
        if (c.name == name) return &c;
    }
    // An unknown or empty name ends here, so a caller has to test for null before using the
    // result.
    return nullptr;
}

}  // namespace pelmora::ctl
