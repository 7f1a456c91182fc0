// The pure parts of the SCPI parser: headers against their patterns, lines into commands,
// parameters into register steps, the error queue.
#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "scpi/HeaderPattern.h"
#include "scpi/ParameterValues.h"
#include "scpi/ProgramLine.h"
#include "scpi/ScpiError.h"

namespace pelmora::ctl {
namespace {

using test::CaseName;

// One header tried against one pattern. In a pattern the capitals are the short form, the whole
// word is the long form and brackets enclose a node that may be left out.
struct HeaderCase {
    const char* pattern;
    const char* header;
    bool matches;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, MatchesOnlyShortAndLongFormsWithOptionalNodesLeftOut) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(HeaderMatches(c.pattern, c.header), c.matches) << c.pattern << " / " << c.header;
}

constexpr const char* kMeasureVoltage = "MEASure[:SCALar]:VOLTage[:DC]?";
// The optional first node carries its colon inside the bracket, after the name, so that leaving it
// out does not leave a colon at the front.
constexpr const char* kCurrentLevel = "[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]";

// Optional nodes can be left out one by one but not reordered or repeated: "CURR:IMM" skips LEVel
// and matches, "CURR:AMPL:LEV" does not. A leading colon is accepted, an empty node is not. The
// question mark has to agree in both directions, so a command and its query never match each
// other's pattern.
const HeaderCase kHeaderCases[] = {
    {kMeasureVoltage, "MEAS:VOLT?", true},
    {kMeasureVoltage, "meas:volt?", true},
    {kMeasureVoltage, "MEASURE:VOLTAGE:DC?", true},
    {kMeasureVoltage, "Measure:Scalar:Voltage:Dc?", true},
    {kMeasureVoltage, ":MEAS:SCAL:VOLT?", true},
    {kMeasureVoltage, "MEAS:VOLT", false},          // not a query
    {kMeasureVoltage, "MEA:VOLT?", false},          // shorter than the short form
    {kMeasureVoltage, "MEASU:VOLT?", false},        // between short and long
    {kMeasureVoltage, "MEASUREMENT:VOLT?", false},  // longer than the long form
    {kMeasureVoltage, "VOLT?", false},              // a required node left out
    {kMeasureVoltage, "MEAS:DC:VOLT?", false},      // nodes out of order
    {kMeasureVoltage, "MEAS:VOLT:DC:DC?", false},
    {kMeasureVoltage, "MEAS::VOLT?", false},
    {kMeasureVoltage, "MEAS:VOLT:?", false},
    {kCurrentLevel, "CURR", true},
    {kCurrentLevel, "SOUR:CURR:LEV:IMM:AMPL", true},
    {kCurrentLevel, "source:current:amplitude", true},
    {kCurrentLevel, "CURR:IMM", true},
    {kCurrentLevel, "CURR:AMPL:LEV", false},
    {kCurrentLevel, "SOUR", false},
    {kCurrentLevel, "CURR?", false},
    {"SYSTem:ERRor[:NEXT]?", "SYST:ERR?", true},
    {"SYSTem:ERRor[:NEXT]?", "syst:err:next?", true},
    {"*IDN?", "*idn?", true},
    {"*IDN?", "*IDN", false},
    {"*IDN?", "IDN?", false},
    {"*RST", "*RST?", false},
};

INSTANTIATE_TEST_SUITE_P(Patterns, HeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) {
                             return CaseName(info.index, info.param.header);
                         });

struct StepsCase {
    const char* text;
    // A view of a suffix table, not a copy; an empty one means that no unit is accepted.
    std::span<const UnitSuffix> units;
    // The number of decimal places in one step: with 2, a step is 0.01, so 2500 mA is 2.5 A and
    // 250 steps.
    int decimals;
    // Either the steps or the error. The rows spell out std::uint64_t so that a plain number
    // selects the first alternative.
    std::variant<std::uint64_t, ScpiErrorCode> steps;
};

class StepsTest : public ::testing::TestWithParam<StepsCase> {};

TEST_P(StepsTest, NumbersBecomeWholeStepsOrAreRefused) {
    const StepsCase& c = GetParam();
    EXPECT_EQ(StepsOf(c.text, c.units, c.decimals), c.steps) << c.text;
}

using enum ScpiErrorCode;
// Nothing is rounded here: 10000 uA is exactly one step of 0.01 A, while 1 mA is a tenth of a step
// and out of range. The exponent is applied exactly, and one as large as 99999999 has to end in
// the same refusal instead of overflowing. Suffixes ignore case, so "MA" is milliampere. Text
// without a digit, such as ".", is the wrong type and not a zero.
const StepsCase kStepsCases[] = {
    {"2.5", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"2.50", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"+2.5", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"25E-1", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"0.025e2", kAmpereSuffixes, 2, std::uint64_t{250}},
    {".5", kAmpereSuffixes, 2, std::uint64_t{50}},
    {"3", kAmpereSuffixes, 2, std::uint64_t{300}},
    {"2500mA", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"2500 MA", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"2.5A", kAmpereSuffixes, 2, std::uint64_t{250}},
    {"10000uA", kAmpereSuffixes, 2, std::uint64_t{1}},
    {"1.2kOHM", kOhmSuffixes, 0, std::uint64_t{1200}},
    {"47 ohm", kOhmSuffixes, 0, std::uint64_t{47}},
    {"12.3V", kVoltSuffixes, 1, std::uint64_t{123}},
    {"0", kVoltSuffixes, 1, std::uint64_t{0}},
    {"-0", kVoltSuffixes, 1, std::uint64_t{0}},
    {"1.005", kAmpereSuffixes, 2, DataOutOfRange},  // finer than a step
    {"1mA", kAmpereSuffixes, 2, DataOutOfRange},
    {"-1", kAmpereSuffixes, 2, DataOutOfRange},
    {"1E30", kAmpereSuffixes, 2, DataOutOfRange},
    {"1E99999999", kAmpereSuffixes, 2, DataOutOfRange},
    {"2.5V", kAmpereSuffixes, 2, InvalidSuffix},
    {"2.5 kA", kAmpereSuffixes, 2, InvalidSuffix},
    {"lots", kAmpereSuffixes, 2, DataType},
    {".", kAmpereSuffixes, 2, DataType},
    {"2.5.1", kAmpereSuffixes, 2, DataType},
    {"2,5", kAmpereSuffixes, 2, DataType},
    {"1", {}, 0, std::uint64_t{1}},
    {"1A", {}, 0, InvalidSuffix},
};

INSTANTIATE_TEST_SUITE_P(Values, StepsTest, ::testing::ValuesIn(kStepsCases),
                         [](const auto& info) { return CaseName(info.index, info.param.text); });

TEST(ParameterTest, BoundsAndBooleansInAnyCase) {
    EXPECT_EQ(BoundNamed("MIN"), Bound::Minimum);
    EXPECT_EQ(BoundNamed("minimum"), Bound::Minimum);
    EXPECT_EQ(BoundNamed("Max"), Bound::Maximum);
    // Between the short and the long form, so it is neither, just as in a header.
    EXPECT_EQ(BoundNamed("MAXI"), std::nullopt);
    EXPECT_EQ(BooleanOf("on"), true);
    EXPECT_EQ(BooleanOf("1"), true);
    EXPECT_EQ(BooleanOf("OFF"), false);
    EXPECT_EQ(BooleanOf("0"), false);
    EXPECT_EQ(BooleanOf("of"), std::nullopt);
    // A number with a unit is no boolean, even though the number alone would be.
    EXPECT_EQ(BooleanOf("1 V"), std::nullopt);
    EXPECT_EQ(BoundNamed("def"), Bound::Default);
}

// An NRf where a whole number is wanted is rounded, halves away from zero; a boolean is OFF
// when its number rounds to 0.
TEST(ParameterTest, NumbersRoundWhereAWholeNumberOrABooleanIsWanted) {
    struct Rounded {
        const char* text;
        std::variant<std::uint64_t, ScpiErrorCode> whole;
        std::optional<bool> boolean;
    };
    // The two results part where the number is negative or huge: -1 and 1E30 are out of range as
    // whole numbers, yet as booleans they are true because they do not round to 0. -0.4 does round
    // to 0 and is accepted by both. 25E-1 is 2.5, a half, and goes up to 3.
    const Rounded cases[] = {
        {"1.5", std::uint64_t{2}, true},   {"1.49", std::uint64_t{1}, true},
        {"0.5", std::uint64_t{1}, true},   {"0.4999", std::uint64_t{0}, false},
        {"1.0", std::uint64_t{1}, true},   {"2", std::uint64_t{2}, true},
        {"25E-1", std::uint64_t{3}, true}, {"-0.4", std::uint64_t{0}, false},
        {"-1", ScpiErrorCode::DataOutOfRange, true},
        {"1E30", ScpiErrorCode::DataOutOfRange, true},
        {"x", ScpiErrorCode::DataType, std::nullopt},
        {"1.5V", ScpiErrorCode::DataType, std::nullopt},
    };
    for (const Rounded& c : cases) {
        EXPECT_EQ(RoundedWhole(c.text), c.whole) << c.text;
        EXPECT_EQ(BooleanOf(c.text), c.boolean) << c.text;
    }
}

// The vectors run in parallel, with one entry for each command the line is split into.
struct LineCase {
    const char* line;
    std::vector<std::string> headers;  // continued in parentheses when there is one
    std::vector<std::vector<std::string>> parameters;
    std::vector<bool> wellFormed;
};

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, SplitsIntoCommandsAtSemicolonsOutsideQuotes) {
    const LineCase& c = GetParam();
    const auto units = SplitProgramLine(c.line);
    // Has to stop the test on a mismatch, since the loop uses the same index for the expected
    // vectors.
    ASSERT_EQ(units.size(), c.headers.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Folds the two readings of a header into one string: "CURR?(MEAS:CURR?)" is CURR? as
        // written, or MEAS:CURR? when it continues the command before it.
        const std::string header =
            units[i].header + (units[i].continued.empty() ? "" : "(" + units[i].continued + ")");
        EXPECT_EQ(header, c.headers[i]);
        EXPECT_EQ(units[i].parameters, c.parameters[i]);
        EXPECT_EQ(units[i].wellFormed, c.wellFormed[i]) << i;
    }
}

// A common command between two others leaves the path alone, so CURR? after *OPC? still continues
// MEAS. A leading colon drops the path, and a header of one node, such as CURR, leaves none to
// continue. Empty commands between semicolons vanish. A malformed command is kept in its place
// with the flag false; the trailing comma of "CURR 1," shows as an empty second parameter.
const LineCase kLineCases[] = {
    {"*IDN?", {"*IDN?"}, {{}}, {true}},
    {"  CURR 2.5  ", {"CURR"}, {{"2.5"}}, {true}},
    {"MEAS:VOLT?;CURR?", {"MEAS:VOLT?", "CURR?(MEAS:CURR?)"}, {{}, {}}, {true, true}},
    {"MEAS:VOLT?;:CURR?", {"MEAS:VOLT?", ":CURR?"}, {{}, {}}, {true, true}},
    {"MEAS:VOLT?;*OPC?;CURR?", {"MEAS:VOLT?", "*OPC?", "CURR?(MEAS:CURR?)"}, {{}, {}, {}},
     {true, true, true}},
    {"CURR 2.5;INP ON", {"CURR", "INP"}, {{"2.5"}, {"ON"}}, {true, true}},
    {"MEAS:TEMP? 2;;", {"MEAS:TEMP?"}, {{"2"}}, {true}},
    {"X \"a;b\",c", {"X"}, {{"\"a;b\"", "c"}}, {true}},
    {"X \"open", {"X"}, {{"\"open"}}, {false}},
    {"CURR 1,", {"CURR"}, {{"1", ""}}, {false}},
    {"CU#RR 1", {"CU#RR"}, {{"1"}}, {false}},
    {"\x01\xff?", {"\x01\xff?"}, {{}}, {false}},
    {"9CURR", {"9CURR"}, {{}}, {false}},
    {"*", {"*"}, {{}}, {false}},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return CaseName(info.index, info.param.line); });

TEST(ErrorQueueTest, KeepsTheOldestAndEndsInOverflowWhenFull) {
    ErrorQueue queue;
    // Five more than fit. The number in each detail tells which errors were kept.
    for (std::size_t i = 0; i < ErrorQueue::kCapacity + 5; ++i) {
        queue.Push({UndefinedHeader, std::to_string(i)});
    }
    EXPECT_EQ(queue.Size(), ErrorQueue::kCapacity);
    EXPECT_EQ(ScpiErrorLine(queue.Pop()), "-113,\"Undefined header;0\"");
    // Pops all but the last. With a capacity of 4 the queue would hold 0, 1, 2 and the overflow
    // entry; 0 is already out and this loop takes 1 and 2.
    for (std::size_t i = 1; i + 1 < ErrorQueue::kCapacity; ++i) queue.Pop();
    EXPECT_EQ(ScpiErrorLine(queue.Pop()), "-350,\"Queue overflow\"");
    // Popping an empty queue is allowed and gives the "no error" entry.
    EXPECT_EQ(ScpiErrorLine(queue.Pop()), "0,\"No error\"");
}

TEST(ErrorQueueTest, StandardTextsAndAQuoteThatCannotEndTheString) {
    EXPECT_EQ(ScpiErrorLine({Syntax, ""}), "-102,\"Syntax error\"");
    EXPECT_EQ(ScpiErrorLine({ParameterNotAllowed, ""}), "-108,\"Parameter not allowed\"");
    EXPECT_EQ(ScpiErrorLine({IllegalParameterValue, ""}), "-224,\"Illegal parameter value\"");
    EXPECT_EQ(ScpiErrorLine({Command, ""}), "-100,\"Command error\"");
    // A double quote in the detail would end the quoted string early, so it is turned into a
    // single one.
    EXPECT_EQ(ScpiErrorLine({DeviceSpecific, "unit \"1\""}), "-300,\"Device-specific error;unit '1'\"");
    const std::string line = ScpiErrorLine({DeviceSpecific, std::string(400, 'x')});
    // The text between the quotes is cut to 255 characters, standard text included. With the code,
    // the comma and the quotes the whole line is 255 + 7 = 262.
    EXPECT_EQ(line.size(), 255 + std::string("-300,\"\"").size());
}

}  // namespace
}  // namespace pelmora::ctl
