// A program's [pass] limits: read from its text with their units, refused when they cannot
// be, and checked against a run's figures.
#include <gtest/gtest.h>

#include "archive/PassLimits.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {
namespace {

// The indexes below rely on the limits coming back as capacity, energy, resistance, which here is
// also the order of the text.
TEST(PassLimitsTest, EachKeyInItsUnits) {
    const auto limits = PassLimitsOf(
        "[pass]\ncapacity_at_least = \"95 %\"\nenergy_at_least = \"20 Wh\"\n"
        "resistance_at_most = \"50 mOhm\"\n[[step]]\nrest = 1\n");
    // The size is asserted, not just expected, because the lines after it index up to limits[2].
    ASSERT_EQ(limits.size(), 3u);
    // The flag tells 95 as a share of the rated capacity from 95 as amp hours; the value is 95
    // either way, not 0.95.
    EXPECT_TRUE(limits[0].percent);
    EXPECT_DOUBLE_EQ(limits[0].value, 95);
    EXPECT_DOUBLE_EQ(limits[1].value, 20);
    // Milli units are scaled to the base unit on reading: 50 mOhm is kept as 0.05, and 1900 mAh
    // below as 1.9.
    EXPECT_DOUBLE_EQ(limits[2].value, 0.05);
    EXPECT_DOUBLE_EQ(PassLimitsOf("[pass]\ncapacity_at_least = \"1900 mAh\"\n")[0].value, 1.9);
    // A program without a [pass] table has no limits, which is an empty list and not a failure.
    EXPECT_TRUE(PassLimitsOf("[[step]]\nrest = 1\n").empty());
}

TEST(PassLimitsTest, AnUnknownKeyOrAWrongUnitIsRefused) {
    // One mistake each: a key that does not exist, a number without a unit, a unit of another
    // quantity, a bare number where a string is due, a negative limit, and a pass that is no
    // table.
    for (const char* text : {"[pass]\ncapacity_at_most = \"1 Ah\"\n",
                             "[pass]\ncapacity_at_least = \"95\"\n",
                             "[pass]\nenergy_at_least = \"20 Ah\"\n",
                             "[pass]\nenergy_at_least = 20\n",
                             "[pass]\nresistance_at_most = \"-1 Ohm\"\n",
                             "pass = 3\n"}) {
        try {
            (void)PassLimitsOf(text);
            // Reached when nothing was thrown; it does not end the test, so the remaining texts
            // are still tried.
            ADD_FAILURE() << "accepted " << text;
        } catch (const CtlFailure& failure) {
            EXPECT_EQ(failure.status, ExitStatus::Usage) << text;
        }
    }
}

struct CheckCase {
    const char* limit;
    RunFigures run;
    bool passed;
};

class PassCheckTest : public ::testing::TestWithParam<CheckCase> {};

// A limit counts as met when the figure equals it: 1.9 Ah of a rated 2.0 is exactly 95 % and
// passes, 1.899 is 94.95 % and does not.
TEST_P(PassCheckTest, PassesExactlyAtTheLimit) {
    const auto limits = PassLimitsOf(std::string("[pass]\n") + GetParam().limit + "\n");
    const auto results = CheckPass(limits, GetParam().run);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].passed, GetParam().passed) << results[0].found;
}

// The run's figures stand in the order amp hours, watt hours, rated amp hours, resistances in
// ohms. A limit with nothing to compare against fails: a percentage without a rated capacity, or a
// resistance when none was measured. One resistance above the limit is enough, although 0.03 and
// 0.051 average 0.0405.
const CheckCase kCases[] = {
        CheckCase{"capacity_at_least = \"95 %\"", {1.9, 0, 2.0, {}}, true},
        CheckCase{"capacity_at_least = \"95 %\"", {1.899, 0, 2.0, {}}, false},
        CheckCase{"capacity_at_least = \"95 %\"", {1.9, 0, std::nullopt, {}}, false},
        CheckCase{"capacity_at_least = \"1.9 Ah\"", {1.9, 0, std::nullopt, {}}, true},
        CheckCase{"energy_at_least = \"20 Wh\"", {0, 19.99, std::nullopt, {}}, false},
        CheckCase{"resistance_at_most = \"50 mOhm\"", {0, 0, std::nullopt, {0.03, 0.05}}, true},
        CheckCase{"resistance_at_most = \"50 mOhm\"", {0, 0, std::nullopt, {0.03, 0.051}}, false},
        CheckCase{"resistance_at_most = \"50 mOhm\"", {0, 0, std::nullopt, {}}, false}};

// The names are matched to kCases by position, so a case added, removed or moved there needs the
// same change here.
std::string CaseName(const ::testing::TestParamInfo<CheckCase>& info) {
    static const char* const names[] = {"RatedPercentMet",      "RatedPercentMissed",
                                        "PercentWithoutRated",  "AmpHoursMet",
                                        "EnergyMissed",         "ResistanceAtTheLimit",
                                        "ResistanceAbove",      "NoResistanceMeasured"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Limits, PassCheckTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace pelmora::ctl
