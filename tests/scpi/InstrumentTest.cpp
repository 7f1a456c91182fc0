// The instrument's commands against a register bank of the test's own: what each line
// answers, what it writes to the load and what it puts in the client's error queue.
#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "scpi/Instrument.h"

namespace pelmora::ctl {
namespace {

using test::CaseName;
using RegisterValue = std::pair<int, int>;  // register, value

// Stands in for the load with two arrays indexed by register number. Failures come back as the
// text alternative, as LoadAccess reports them, and can be switched on in the middle of a test.
class BankLoad : public LoadAccess {
  public:
    BankLoad() {
        holding = {0, 1, 0, 100, 100, 1000, 10, 0, 32768, 1000, 32768, 1000};
        // Raw values as the MEAS cases read them: 127 is 12.7 V, 250 is 2.50 A, 3175 is 31.75 W,
        // 1234 is answered as 1.234, and the last, 90, as 5400, sixty times as much.
        input = {0, 1, 0, 25, 26, 127, 250, 3175, 51, 1234, 7, 90};
    }
    int Unit() const override { return 3; }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) override {
        // Counted before the failure check, so a request that gets no answer still shows up as
        // one.
        ++reads;
        if (silent) return std::string("unit 3 did not answer");
        return kind == RegisterKind::Holding ? holding : input;
    }
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override {
        ++reads;
        if (silent) return std::string("unit 3 did not answer");
        return holding.at(reg);
    }
    std::optional<std::string> Write(const RegisterWrite& write) override {
        // Recorded before either failure, so writes lists what was attempted, while holding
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
    // Makes reads and writes fail alike, whereas refuseWrites leaves reads working.
    bool silent = false;
    bool refuseWrites = false;
};

struct LineCase {
    const char* line;
    const char* reply;           // without its newline; "" for none
    std::vector<int> errors;     // the queue afterwards, oldest first
    std::vector<RegisterValue> writes;
};

class InstrumentLineTest : public ::testing::TestWithParam<LineCase> {};

// Each case gets a new load, instrument and client, so no case depends on the one before it. An
// empty expected reply means no bytes at all, not a lone newline.
TEST_P(InstrumentLineTest, AnswersWritesAndQueuesErrors) {
    const LineCase& c = GetParam();
    BankLoad load;
    Instrument instrument(load, "9.8.7");
    ClientState client;
    const std::string reply = instrument.Execute(client, c.line);
    EXPECT_EQ(reply, *c.reply ? std::string(c.reply) + "\n" : "");
    std::vector<int> errors;
    while (!client.errors.Empty()) errors.push_back(static_cast<int>(client.errors.Pop().code));
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(load.writes, c.writes);
}

const LineCase kLineCases[] = {
    {"*IDN?", "Pelmora,DC load 60V 50A,unit 3,9.8.7", {}, {}},
    {"MEAS:VOLT?", "12.7", {}, {}},
    {"meas:scal:curr:dc?", "2.50", {}, {}},
    {"MEAS:POW?;RES?", "31.75;51", {}, {}},
    {"MEAS:TEMP?;TEMP? 1;TEMP? 2", "25;25;26", {}, {}},
    {"MEAS:TEMP? 3", "", {-224}, {}},
    {"MEAS:CAP?;ENER?;TIME?", "1.234;7;5400", {}, {}},
    {"FETC:VOLT?", "", {-230}, {}},
    {"MEAS:VOLT?;FETC:CURR?", "12.7;2.50", {}, {}},
    {"CURR 2.5", "", {}, {{4, 250}}},
    {"SOUR:CURR:LEV:IMM:AMPL 2500mA;CURR?", "2.50", {}, {{4, 250}}},
    {"CURR MAX;CURR?;CURR? MIN", "50.00;0.00", {}, {{4, 5000}}},
    {"CURR 50.01", "", {-222}, {}},
    {"CURR 1.005", "", {-222}, {}},
    {"CURR -1", "", {-222}, {}},
    {"CURR 2V", "", {-131}, {}},
    {"CURR lots", "", {-104}, {}},
    {"CURR", "", {-109}, {}},
    {"CURR 1,2", "", {-108}, {}},
    {"CURR? 2", "", {-224}, {}},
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
    {"INP:STAT 0;INP?", "0", {}, {{2, 0}}},
    {"INP 2", "", {-224}, {}},
    {"*RST", "", {}, {{2, 0}}},
    {"FOO", "", {-113}, {}},
    {"MEAS:VOLT", "", {-113}, {}},
    {"*IDN? 1", "", {-108}, {}},
    {"CU#RR 1;*OPC?", "1", {-102}, {}},
    {"FOO;SYST:ERR?;SYST:ERR?", "-113,\"Undefined header\";0,\"No error\"", {}, {}},
    {"*ESE 36;*ESE?;*SRE 255;*SRE?", "36;191", {}, {}},
    {"*ESE 256", "", {-222}, {}},
    {"*OPC;*ESR?;*ESR?", "1;0", {}, {}},
    {"SYST:VERS?", "1999.0", {}, {}},
    {"*TST?", "0", {}, {}},
    {"*WAI;*CLS", "", {}, {}},
    {"", "", {}, {}},
};

// gtest needs distinct names within a suite, and the index differs for each case even where two
// lines would read alike.
INSTANTIATE_TEST_SUITE_P(Lines, InstrumentLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return CaseName(info.index, info.param.line); });

// Decided from the text alone, with no load or client involved. One switching-off command anywhere
// in the line is enough, in short or long form and in any case. A query, a misspelt value or a
// surplus parameter does not count.
TEST(InstrumentTest, KnowsALineThatSwitchesTheInputOff) {
    for (const char* off : {"INP OFF", "inp:stat 0", "INPUT:STATE OFF", "*RST", "*rst",
                            "MEAS:VOLT?;INP OFF", "SOUR:CURR 1;INP 0", ":INP OFF"}) {
        EXPECT_TRUE(SwitchesInputOff(off)) << off;
    }
    for (const char* other : {"INP ON", "INP?", "INP OF", "INP", "INP OFF,1", "MEAS:VOLT?",
                              "*RST?", "CURR 0", "FUNC OFF", "SYST:ERR?", ""}) {
        EXPECT_FALSE(SwitchesInputOff(other)) << other;
    }
}

TEST(InstrumentTest, ErrorsSetTheirEventBitsAndTheStatusByte) {
    BankLoad load;
    Instrument instrument(load, "1");
    ClientState client;
    EXPECT_EQ(instrument.Execute(client, "*STB?"), "0\n");
    // FOO is a command error (event bit 32) and CURR 99 an execution error (16). *ESE 60 is 32 +
    // 16 + 8 + 4, so both are enabled and raise ESB (32), which *SRE 32 then passes on to MSS
    // (64). With EAV (4) for the queued errors that makes 4 + 32 + 64 = 100.
    instrument.Execute(client, "*ESE 60;*SRE 32;FOO;CURR 99");
    // EAV (an error queued), ESB (command and execution errors enabled), MSS (ESB enabled).
    EXPECT_EQ(instrument.Execute(client, "*STB?"), "100\n");
    // *STB? left the event bits standing; this query reads and clears them.
    EXPECT_EQ(instrument.Execute(client, "*ESR?"), std::to_string(32 + 16) + "\n");
    // The two errors are still queued at this point, so it takes *CLS to bring EAV down.
    EXPECT_EQ(instrument.Execute(client, "*CLS;*STB?"), "0\n");
}

// Both clients use one Instrument; the error queue and the enable masks live in the ClientState
// handed to Execute.
TEST(InstrumentTest, EachClientHasItsOwnQueueAndRegisters) {
    BankLoad load;
    Instrument instrument(load, "1");
    ClientState first;
    ClientState second;
    instrument.Execute(first, "FOO;*ESE 4");
    EXPECT_EQ(instrument.Execute(second, "SYST:ERR?;*ESE?"), "0,\"No error\";0\n");
    EXPECT_EQ(instrument.Execute(first, "SYST:ERR?;*ESE?"), "-113,\"Undefined header\";4\n");
}

TEST(InstrumentTest, AFailedWriteIsADeviceErrorNeverASilentSuccess) {
    BankLoad load;
    load.refuseWrites = true;
    Instrument instrument(load, "1");
    ClientState client;
    // 2 A is within range, so the write is attempted and refused. That sets the device error bit
    // (8), and the *ESR? in the same line already sees it.
    EXPECT_EQ(instrument.Execute(client, "CURR 2;*ESR?"), "8\n");
    EXPECT_EQ(instrument.Execute(client, "SYST:ERR?"),
              "-300,\"Device-specific error;unit 3 refused\"\n");
    load.silent = true;
    // The measurement gives no reply, so the only answer is the 1 with which *TST? reports a
    // failure. SYST:ERR? took the earlier error out, so both errors counted below come from this
    // line.
    EXPECT_EQ(instrument.Execute(client, "MEAS:VOLT?;*TST?"), "1\n");
    EXPECT_EQ(client.errors.Size(), 2U);
}

TEST(InstrumentTest, ARefusedValueSendsNothing) {
    BankLoad load;
    Instrument instrument(load, "1");
    ClientState client;
    instrument.Execute(client, "CURR 50.01;VOLT 1.25;POW -1;RES 1E9;FUNC X;INP MAYBE;*ESE 1E3");
    EXPECT_EQ(load.reads, 0);
    EXPECT_TRUE(load.writes.empty());
    EXPECT_EQ(client.errors.Size(), 7U);
}

TEST(InstrumentTest, FetchAnswersFromTheLastReadingWithoutARequest) {
    BankLoad load;
    Instrument instrument(load, "1");
    ClientState client;
    EXPECT_EQ(instrument.Execute(client, "MEAS:VOLT?"), "12.7\n");
    // The load changes, but the kept reading does not: FETC must still say 12.7. The second
    // temperature is there too although only the voltage was asked for, since MEAS keeps the whole
    // input block.
    load.input[5] = 200;
    const int reads = load.reads;
    EXPECT_EQ(instrument.Execute(client, "FETC:VOLT?;FETC:TEMP? 2"), "12.7;26\n");
    EXPECT_EQ(load.reads, reads);
    RegisterBlock observed = load.input;
    // Observe replaces the kept reading with a block read elsewhere, so FETC now answers 200
    // tenths as 20.0.
    instrument.Observe(observed);
    EXPECT_EQ(instrument.Execute(client, "FETC:VOLT?"), "20.0\n");
}

// The answer leans towards "on": a switch-on counts even when its write fails, while a failed
// switch-off does not clear it.
TEST(InstrumentTest, KnowsWhetherTheInputItSwitchedOnIsStillOn) {
    BankLoad load;
    Instrument instrument(load, "1");
    ClientState client;
    EXPECT_FALSE(instrument.InputOnByUs());
    instrument.Execute(client, "INP ON");
    EXPECT_TRUE(instrument.InputOnByUs());
    instrument.Execute(client, "*RST");
    EXPECT_FALSE(instrument.InputOnByUs());
    // A switch-on whose confirmation failed may still have switched the load on.
    load.refuseWrites = true;
    instrument.Execute(client, "INP ON");
    EXPECT_TRUE(instrument.InputOnByUs());
    // refuseWrites is still set, so this switch-off is not confirmed and the input must go on
    // counting as on.
    instrument.Execute(client, "INP OFF");
    EXPECT_TRUE(instrument.InputOnByUs());
}

}  // namespace
}  // namespace pelmora::ctl
