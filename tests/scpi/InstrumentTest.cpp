// The instrument's commands against a register bank of the test's own: what each line
// answers, what it writes to the load and what it puts in the client's error queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/CaseName.h"
#include "scpi/Instrument.h"

namespace pelmora::ctl {
namespace {

using test::CaseName;
using std::chrono::milliseconds;
using RegisterValue = std::pair<int, int>;  // register, value

// Stands in for the load with two blocks of registers in memory. It counts reads and logs writes,
// so a test can check what a line cost on the wire, and its flags make exchanges fail or the link
// look down.
class BankLoad : public LoadAccess {
  public:
    BankLoad() {
        // The index is the register number: register 2 is the input's state, 3 the set voltage in
        // 0.1 V (100 is 10.0) and 4 the set current in 0.01 A (100 is 1.00).
        holding = {0, 1, 0, 100, 100, 1000, 10, 0, 32768, 1000, 32768, 1000};
        // The measured values the replies below are derived from: 25 and 26 are the temperatures,
        // 127 is 12.7 V, 250 is 2.50 A, 3175 is 31.75 W and 1234 is 1.234 of capacity. The last,
        // 90, is answered as 5400, sixty times as much.
        input = {0, 1, 0, 25, 26, 127, 250, 3175, 51, 1234, 7, 90};
    }
    int Unit() const override { return 3; }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) override {
        // Counted before the silence check, since an unanswered read costs an exchange as well.
        ++reads;
        if (silent) return std::string("unit 3 did not answer");
        return kind == RegisterKind::Holding ? holding : input;
    }
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override {
        ++reads;
        if (silent) return std::string("unit 3 did not answer");
        return holding.at(reg);
    }
    bool LinkDown() const override { return linkDown; }
    std::optional<std::string> Write(const RegisterWrite& write) override {
        // Logged before either failure, so the list holds what was attempted, while the bank
        // changes only when the write succeeds.
        writes.emplace_back(write.reg, write.value);
        if (silent) return std::string("unit 3 did not answer");
        if (refuseWrites) return std::string("unit 3 refused");
        holding.at(write.reg) = write.value;
        return std::nullopt;
    }

    RegisterBlock holding{};
    RegisterBlock input{};
    std::vector<RegisterValue> writes;
    int reads = 0;
    bool silent = false;
    bool refuseWrites = false;
    bool linkDown = false;
};

// An instrument on a clock the test moves, and every error it queued.
struct Bench {
    // Declared before the instrument, which is built on this load and reads the clock below
    // through a captured pointer to the Bench. For the same reason a Bench must stay where it was
    // constructed.
    BankLoad load;
    Instrument::Clock::time_point now{};
    Instrument instrument{load, "9.8.7", [this] { return now; }};
    // Filled by the hook as errors are raised and not emptied when a client reads the queue: after
    // "FOO;SYST:ERR?" it still holds -113.
    std::vector<int> errors;
    std::vector<std::string> clients;

    Bench() {
        instrument.OnError([this](std::string_view client, const ScpiError& error) {
            errors.push_back(static_cast<int>(error.code));
            clients.emplace_back(client);
        });
    }
    std::string Run(std::string_view line, std::string_view client = "client") {
        return instrument.Execute(line, client);
    }
};

// One line run on a fresh Bench, so no row depends on an earlier one. The unnamed namespace keeps
// this type apart from the parser tests' LineCase.
struct LineCase {
    const char* line;
    const char* reply;           // without its newline; "" for none
    std::vector<int> errors;     // the queue afterwards, oldest first
    std::vector<RegisterValue> writes;
};

class InstrumentLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InstrumentLineTest, AnswersWritesAndQueuesErrors) {
    const LineCase& c = GetParam();
    Bench bench;
    // A line with nothing to answer gives an empty string, without even the newline.
    EXPECT_EQ(bench.Run(c.line), *c.reply ? std::string(c.reply) + "\n" : "");
    EXPECT_EQ(bench.errors, c.errors);
    EXPECT_EQ(bench.load.writes, c.writes);
}

// A header without a leading colon may continue the path of the one before it: after "MEAS:VOLT?",
// "CURR?" is MEAS:CURR?, but "FETC:CURR?" would be MEAS:FETC:CURR? and gives -113. Values become
// register steps, so 2.5 A is written as 250, and 1.005 A falls between two steps and is refused.
// "*SRE 255" reads back as 191 because bit 64 is left out. "*ESE 255.5" rounds to 256, which is
// over the limit.
const LineCase kLineCases[] = {
    {"*IDN?", "Pelmora,DC load 60V 50A,unit 3,9.8.7", {}, {}},
    {"MEAS:VOLT?", "12.7", {}, {}},
    {"meas:scal:curr:dc?", "2.50", {}, {}},
    {"MEAS:POW?;RES?", "31.75;51", {}, {}},
    {"MEAS:TEMP?;TEMP? 1;TEMP? 2", "25;25;26", {}, {}},
    {"MEAS:TEMP? 3", "", {-224}, {}},
    {"MEAS:CAP?;ENER?;TIME?", "1.234;7;5400", {}, {}},
    {"FETC:VOLT?", "", {-230}, {}},
    {"MEAS:VOLT?;:FETC:CURR?", "12.7;2.50", {}, {}},
    {"MEAS:VOLT?;FETC:CURR?", "12.7", {-113}, {}},
    {"MEAS:VOLT:DC?;CURR?", "12.7", {-113}, {}},
    {"MEAS:VOLT?;BAD?;CURR?", "12.7;2.50", {-113}, {}},
    {"MEAS:ALL?", "12.7,2.50,31.75,51,25,26,1.234,7,5400", {}, {}},
    {"READ:VOLT?;CURR?;:READ:ALL?", "12.7;2.50;12.7,2.50,31.75,51,25,26,1.234,7,5400", {}, {}},
    {"FETC:ALL?", "", {-230}, {}},
    {"CURR 2.5", "", {}, {{4, 250}}},
    {"SOUR:CURR:LEV:IMM:AMPL 2500mA;:CURR?", "2.50", {}, {{4, 250}}},
    {"SOUR:CURR 2;CURR?", "2.00", {}, {{4, 200}}},
    {"CURR MAX;CURR?;CURR? MIN", "50.00;0.00", {}, {{4, 5000}}},
    {"CURR 50.01", "", {-222}, {}},
    {"CURR 1.005", "", {-222}, {}},
    {"CURR -1", "", {-222}, {}},
    {"CURR 2V", "", {-131}, {}},
    {"CURR lots", "", {-104}, {}},
    {"CURR", "", {-109}, {}},
    {"CURR 1,2", "", {-108}, {}},
    {"CURR? 2", "", {-224}, {}},
    {"CURR DEF;CURR? DEF", "0.00", {}, {{4, 0}}},
    {"VOLT DEF;RES DEF;VOLT? DEF", "60.0", {}, {{3, 600}, {6, 65535}}},
    {"POW DEF", "", {}, {{5, 0}}},
    {"VOLT 12.3;VOLT?", "12.3", {}, {{3, 123}}},
    {"VOLT 60.1", "", {-222}, {}},
    {"POW 100.25W;POW?", "100.25", {}, {{5, 10025}}},
    {"POW 655.36", "", {-222}, {}},
    {"RES 1.2kOHM;RES?", "1200", {}, {{6, 1200}}},
    {"RES 4.5", "", {-222}, {}},
    {"FUNC VOLT;FUNC?", "VOLT", {}, {{1, 2}}},
    {"MODE resistance;MODE?", "RES", {}, {{1, 4}}},
    {"FUNC FREQ", "", {-224}, {}},
    {"INP ON;INP?", "1", {}, {{2, 1}}},
    {"INP:STAT 0;:INP?", "0", {}, {{2, 0}}},
    {"OUTP ON;OUTP?", "1", {}, {{2, 1}}},
    {"OUTP:STAT OFF", "", {}, {{2, 0}}},
    {"INP 1.0", "", {}, {{2, 1}}},
    {"INP 0.4", "", {}, {{2, 0}}},
    {"INP 0.5", "", {}, {{2, 1}}},
    {"INP 2", "", {}, {{2, 1}}},
    {"INP LOTS", "", {-224}, {}},
    {"*RST", "", {}, {{2, 0}}},
    {"FOO", "", {-113}, {}},
    {"MEAS:VOLT", "", {-113}, {}},
    {"*IDN? 1", "", {-108}, {}},
    {"CU#RR 1;*OPC?", "1", {-102}, {}},
    {"FOO;SYST:ERR?;:SYST:ERR?", "-113,\"Undefined header\";0,\"No error\"", {-113}, {}},
    {"FOO;SYST:ERR?;SYST:ERR?", "-113,\"Undefined header\"", {-113, -113}, {}},
    {"FOO;CURR 99;SYST:ERR:ALL?;:SYST:ERR:ALL?",
     "-113,\"Undefined header\",-222,\"Data out of range;the load takes 0 to 50.00 A in steps of 0.01 A\";"
     "0,\"No error\"",
     {-113, -222}, {}},
    {"*ESE 1.5;*ESE?;*ESE -0.4;*ESE?", "2;0", {}, {}},
    {"*ESE 255.5", "", {-222}, {}},
    {"*ESE 36;*ESE?;*SRE 255;*SRE?", "36;191", {}, {}},
    {"*ESE 256", "", {-222}, {}},
    {"*OPC;*ESR?;*ESR?", "1;0", {}, {}},
    {"SYST:VERS?", "1999.0", {}, {}},
    {"*TST?", "0", {}, {}},
    {"*WAI;*CLS", "", {}, {}},
    {"", "", {}, {}},
};

// gtest wants unique names of letters, digits and underscores, which the lines themselves are not;
// the index goes into the name for that reason.
INSTANTIATE_TEST_SUITE_P(Lines, InstrumentLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return CaseName(info.index, info.param.line); });

TEST(InstrumentTest, KnowsALineThatSwitchesTheInputOff) {
    // Any spelling the instrument would carry out as an off counts, wherever it stands in the
    // line. "outp:stat 0.2" is among them because 0.2 rounds to 0.
    for (const char* off : {"INP OFF", "inp:stat 0", "INPUT:STATE OFF", "*RST", "*rst", "OUTP OFF",
                            "outp:stat 0.2", "MEAS:VOLT?;:INP OFF", "SOUR:CURR 1;:INP 0", ":INP OFF"}) {
        EXPECT_TRUE(SwitchesInputOff(off)) << off;
    }
    // "MEAS:VOLT?;INP OFF" is MEAS:INP, which is no command.
    for (const char* other : {"INP ON", "INP?", "INP OF", "INP", "INP OFF,1", "MEAS:VOLT?",
                              "*RST?", "CURR 0", "FUNC OFF", "SYST:ERR?", "", "MEAS:VOLT?;INP OFF",
                              "INP 0.5"}) {
        // Near misses must not pass for an off: "INP OF" is no boolean, "INP OFF,1" has a
        // parameter too many, and 0.5 rounds to 1, which is on.
        EXPECT_FALSE(SwitchesInputOff(other)) << other;
    }
}

// Between two exchanges of another line: an off, or what needs no exchange; never a line
// that could also switch the input on or change a set value.
TEST(InstrumentTest, KnowsALineThatMayGoBetweenExchanges) {
    // FETCh answers from the last reading and an undefined header only queues an error, so neither
    // needs the wire.
    for (const char* between : {"*IDN?", "SYST:ERR?;*ESR?", "FETC:VOLT?;:FETC:ALL?", "STAT:QUES?", "FOO", "",
                                "INP OFF", "*RST;*OPC?", "OUTP 0;:SYST:ERR?"}) {
        EXPECT_TRUE(MayGoBetweenExchanges(between)) << between;
    }
    // One command that has to wait makes the whole line wait: "INP OFF;INP ON" begins with an off
    // but could leave the input on. "*TST?" is here because it reads the load.
    for (const char* waits : {"MEAS:VOLT?", "*IDN?;CURR?", "*TST?", "CURR 1", "INP OFF;INP ON", "*RST;CURR 5",
                              "INP ON"}) {
        EXPECT_FALSE(MayGoBetweenExchanges(waits)) << waits;
    }
}

TEST(InstrumentTest, ErrorsSetTheirEventBitsAndTheStatusByte) {
    Bench bench;
    EXPECT_EQ(bench.Run("*STB?"), "0\n");
    // 60 enables event bits 32, 16, 8 and 4. FOO sets 32 and the refused current sets 16; with
    // *SRE 32 the status byte becomes 4 + 32 + 64 = 100.
    bench.Run("*ESE 60;*SRE 32;FOO;CURR 99");
    // EAV (an error queued), ESB (command and execution errors enabled), MSS (ESB enabled).
    EXPECT_EQ(bench.Run("*STB?"), "100\n");
    EXPECT_EQ(bench.Run("*ESR?"), std::to_string(32 + 16) + "\n");
    // The enables set above are still in force, so the 0 shows that the events and the queue are
    // empty.
    EXPECT_EQ(bench.Run("*CLS;*STB?"), "0\n");
    // MAV: a reply of the line waits to be sent.
    EXPECT_EQ(bench.Run("*IDN?;*STB?"), "Pelmora,DC load 60V 50A,unit 3,9.8.7;16\n");
}

// As on a bench instrument: a one-shot client reads the error another connection caused.
TEST(InstrumentTest, TheErrorQueueIsTheInstrumentsAndEachErrorNamesItsClient) {
    Bench bench;
    bench.Run("CURR 1.255", "127.0.0.1:4001");
    bench.Run("FOO", "127.0.0.1:4002");
    // The third connection has made no error itself, and still gets the oldest one.
    EXPECT_EQ(bench.Run("SYST:ERR?", "127.0.0.1:4003"),
              "-222,\"Data out of range;the load takes 0 to 50.00 A in steps of 0.01 A\"\n");
    EXPECT_EQ(bench.Run("SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(bench.clients, (std::vector<std::string>{"127.0.0.1:4001", "127.0.0.1:4002"}));
}

TEST(InstrumentTest, AResponseIsSevenBitAscii) {
    Bench bench;
    // The detail of this error names the unit of resistance, which has to be spelt OHM to stay
    // within ASCII.
    const std::string reply = bench.Run("RES 4.5;SYST:ERR?");
    EXPECT_NE(reply.find("OHM"), std::string::npos) << reply;
    // Masking the top bit works whether char is signed or not.
    EXPECT_TRUE(std::all_of(reply.begin(), reply.end(), [](char c) { return (c & 0x80) == 0; })) << reply;
    // The degree sign has a spelling of its own; another character outside ASCII becomes one
    // question mark, although it takes two bytes in UTF-8.
    EXPECT_EQ(ScpiErrorLine({ScpiErrorCode::DeviceSpecific, "30 \u00B0C at \u00E9t\u00E9"}),
              "-300,\"Device-specific error;30 degC at ?t?\"");
}

TEST(InstrumentTest, AFailedWriteIsADeviceErrorNeverASilentSuccess) {
    Bench bench;
    bench.load.refuseWrites = true;
    // CURR itself answers nothing, so the reply is only the event register: 8, the device-specific
    // error bit.
    EXPECT_EQ(bench.Run("CURR 2;*ESR?"), "8\n");
    EXPECT_EQ(bench.Run("SYST:ERR?"), "-300,\"Device-specific error;unit 3 refused\"\n");
    bench.load.silent = true;
    bench.errors.clear();
    // The failed measurement leaves no empty field in the reply; "1" is *TST? reporting failure.
    // Each of the two adds its own -300.
    EXPECT_EQ(bench.Run("MEAS:VOLT?;*TST?"), "1\n");
    EXPECT_EQ(bench.errors, (std::vector<int>{-300, -300}));
}

// A silent load costs a line one exchange's wait, not one per query; an off is still sent.
TEST(InstrumentTest, AfterAFailedReadTheLinesOtherQueriesFailAtOnce) {
    Bench bench;
    bench.load.silent = true;
    // The first query uses up the line's one read and the other three fail without asking. INP OFF
    // is still written and fails as well, which makes five errors from one read and one write.
    EXPECT_EQ(bench.Run("MEAS:VOLT?;:CURR?;VOLT?;*TST?;INP OFF"), "1\n");
    EXPECT_EQ(bench.load.reads, 1);
    EXPECT_EQ(bench.load.writes, (std::vector<RegisterValue>{{2, 0}}));
    EXPECT_EQ(bench.errors, (std::vector<int>{-300, -300, -300, -300, -300}));
    // The failure is remembered for the rest of its line only.
    EXPECT_EQ(bench.Run("MEAS:VOLT?"), "");
    EXPECT_EQ(bench.load.reads, 2) << "the next line asks the load again";
}

TEST(InstrumentTest, TheMeasurementsOfALineComeFromOneReading) {
    Bench bench;
    // MEASure and READ share the reading within a line, so values that belong together, such as
    // voltage, current and power, come from the same moment.
    EXPECT_EQ(bench.Run("MEAS:VOLT?;CURR?;POW?;:READ:RES?;:MEAS:ALL?"),
              "12.7;2.50;31.75;51;12.7,2.50,31.75,51,25,26,1.234,7,5400\n");
    EXPECT_EQ(bench.load.reads, 1);
    EXPECT_EQ(bench.Run("MEAS:VOLT?"), "12.7\n");
    EXPECT_EQ(bench.load.reads, 2);
}

TEST(InstrumentTest, FetchAnswersFromALiveReadingOnlyWithoutARequest) {
    Bench bench;
    EXPECT_EQ(bench.Run("MEAS:VOLT?"), "12.7\n");
    // Changed behind the instrument's back: a FETCh that asked the load would now answer 20.0
    // instead of 12.7.
    bench.load.input[5] = 200;
    const int reads = bench.load.reads;
    // 2400 ms is the last age that still counts as live; one millisecond more makes the reading
    // stale.
    bench.now += milliseconds(2400);
    EXPECT_EQ(bench.Run("FETC:VOLT?;:FETC:TEMP? 2"), "12.7;26\n");
    EXPECT_EQ(bench.load.reads, reads);
    // Older than the console shows in its live colour: stale.
    bench.now += milliseconds(1);
    EXPECT_EQ(bench.Run("FETC:VOLT?;:SYST:ERR?"),
              "-230,\"Data corrupt or stale;the last reading is 2.4 s old; MEASure reads anew\"\n");
    RegisterBlock observed = bench.load.input;
    // Handing in a reading makes it the latest one and fresh again, with no exchange.
    bench.instrument.Observe(observed);
    EXPECT_EQ(bench.Run("FETC:VOLT?"), "20.0\n");
}

TEST(InstrumentTest, TheStatusRegistersFollowTheLoadAndSummariseIntoTheStatusByte) {
    Bench bench;
    // Nothing read yet: the reading is stale, and that rising edge is an event. In *STB?, 16
    // is MAV: the replies before it in the line.
    EXPECT_EQ(bench.Run("STAT:QUES:COND?;:STAT:QUES?;:STAT:QUES?"), "512;512;0\n");
    // A new reading clears the stale condition.
    EXPECT_EQ(bench.Run("MEAS:VOLT?;:STAT:QUES:COND?"), "12.7;0\n");
    bench.now += milliseconds(2401);
    bench.load.linkDown = true;
    // 1536 is 512 for the stale reading plus 1024 for the link being down. ENAB continues
    // STAT:QUES, and with 1024 enabled the status byte shows the summary bit 8 beside MAV: 8 + 16
    // = 24.
    EXPECT_EQ(bench.Run("STAT:QUES:COND?;ENAB 1024;ENAB?;*STB?"), "1536;1024;24\n");
    bench.load.linkDown = false;
    // The condition drops back to 512 at once, but the event register kept both edges until this
    // query read and cleared it. That is why the summary bit is gone from *STB?.
    EXPECT_EQ(bench.Run("STAT:QUES:COND?;:STAT:QUES?;*STB?"), "512;1536;16\n");

    // 256 is the input being on; its summary is 128, and with MAV that makes 144.
    EXPECT_EQ(bench.Run("INP ON;:STAT:OPER:COND?;ENAB 256;*STB?"), "256;144\n");
    // The event outlives the condition: 0 now, 256 for the edge that was seen, then 0 once it has
    // been read.
    EXPECT_EQ(bench.Run("INP OFF;:STAT:OPER:COND?;:STAT:OPER?;:STAT:OPER?"), "0;256;0\n");
    // The load's own protection switched off what a client switched on.
    bench.Run("INP ON");
    // Changed in the bank directly, as no command asked for it. INP? then finds the input off and
    // the condition gains 2048, which with the 512 of the stale reading is 2560.
    bench.load.holding[2] = 0;
    EXPECT_EQ(bench.Run("INP?;:STAT:QUES:COND?;:STAT:OPER:COND?"), "0;2560;0\n");
    EXPECT_EQ(bench.Run("STAT:PRES;:STAT:OPER:ENAB?;:STAT:QUES:ENAB?"), "0;0\n");
    bench.Run("STAT:QUES:ENAB 512;*CLS");
    EXPECT_EQ(bench.Run("STAT:QUES?;:STAT:QUES:ENAB?"), "0;512\n") << "*CLS clears events, not enables";
    // A reading from outside a line (the MQTT poll) tells the input's state too.
    RegisterBlock observed = bench.load.input;
    // Register 2 of this block tells the input's state as well; the holding register still says
    // off, so the 256 can only come from the observed reading.
    observed[2] = 1;
    bench.instrument.Observe(observed);
    EXPECT_EQ(bench.Run("STAT:OPER:COND?"), "256\n");
}

TEST(InstrumentTest, ARefusedValueSendsNothing) {
    Bench bench;
    // Seven commands, each refused for its own value. They are checked before any exchange, so not
    // even a read goes out.
    bench.Run("CURR 50.01;VOLT 1.25;POW -1;RES 1E9;FUNC X;INP MAYBE;*ESE 1E3");
    EXPECT_EQ(bench.load.reads, 0);
    EXPECT_TRUE(bench.load.writes.empty());
    EXPECT_EQ(bench.errors.size(), 7U);
}

// Before each exchange of a line, not within the hook's own lines: there the server carries
// out another client's off.
TEST(InstrumentTest, TheHookRunsBeforeEachExchangeOfALine) {
    Bench bench;
    int calls = 0;
    // The hook runs a line of its own while the outer one is still being carried out, so Execute
    // has to bear being entered again. If the hook also ran for that inner line's write, it would
    // call itself without end.
    bench.instrument.BetweenExchanges([&] {
        ++calls;
        EXPECT_EQ(bench.Run("INP OFF", "other"), "");
    });
    EXPECT_EQ(bench.Run("CURR?;VOLT?;*IDN?"), "1.00;10.0;Pelmora,DC load 60V 50A,unit 3,9.8.7\n");
    // CURR? and VOLT? each need an exchange and *IDN? needs none. The inner off is sent both
    // times, and its empty reply does not disturb the outer one.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(bench.load.writes, (std::vector<RegisterValue>{{2, 0}, {2, 0}}));
}

TEST(InstrumentTest, KnowsWhetherTheInputItSwitchedOnIsStillOn) {
    Bench bench;
    EXPECT_FALSE(bench.instrument.InputOnByUs());
    bench.Run("INP ON");
    EXPECT_TRUE(bench.instrument.InputOnByUs());
    bench.Run("*RST");
    EXPECT_FALSE(bench.instrument.InputOnByUs());
    // A switch-on whose confirmation failed may still have switched the load on.
    bench.load.refuseWrites = true;
    // The write is refused, yet the input counts as switched on by us until an off succeeds.
    bench.Run("OUTP ON");
    EXPECT_TRUE(bench.instrument.InputOnByUs());
    // This off is refused too, so the answer must not change to false.
    bench.Run("INP OFF");
    EXPECT_TRUE(bench.instrument.InputOnByUs());
}

}  // namespace
}  // namespace pelmora::ctl
