// Which value axes are shown: one per unit, in the order the curves were checked, and the
// first two alone when they do not all fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/AxisChoice.h"

namespace pelmora {
namespace {

// Pins down which quantities get a value axis and which axes stay when room is short. AxisOf maps
// a quantity's index to that of its axis, and AxesOf does this for a list of checked curves,
// dropping repeats but keeping the order. AxesThatFit then takes such a list with the axes' widths
// and the room there is.
constexpr std::size_t kVoltage = 0, kCurrent = 1, kPower = 2, kTemperature1 = 4, kTemperature2 = 5,
                      kRunTime = 8;

TEST(AxisChoice, TheTwoTemperaturesShareOneAxis) {
    EXPECT_EQ(AxisOf(kTemperature2), kTemperature1);
    EXPECT_EQ(AxisOf(kTemperature1), kTemperature1);
    EXPECT_EQ(AxisOf(kCurrent), kCurrent);
    EXPECT_EQ(AxesOf({kTemperature2, kVoltage, kTemperature1}),
              (std::vector<std::size_t>{kTemperature1, kVoltage}));
}

struct FitCase {
    const char* name;
    std::vector<std::size_t> axes;
    std::vector<double> widths;
    double room;
    std::vector<std::size_t> shown;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class AxesFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(AxesFit, AllWhenTheyFitElseTheFirstTwoChecked) {
    EXPECT_EQ(AxesThatFit(GetParam().axes, GetParam().widths, GetParam().room), GetParam().shown);
}

// Widths of 70, 60 and 60 add up to 190: at 190 all three stay, at 189 only the first two. Even 90
// + 80 in a room of 100 keeps both.
INSTANTIATE_TEST_SUITE_P(
    Widths, AxesFit,
    ::testing::Values(
        FitCase{"all_fit", {kPower, kVoltage, kCurrent}, {70, 60, 60}, 190, {kPower, kVoltage, kCurrent}},
        FitCase{"one_too_many", {kPower, kVoltage, kCurrent}, {70, 60, 60}, 189, {kPower, kVoltage}},
        FitCase{"the_first_two_even_when_they_do_not", {kRunTime, kVoltage, kPower}, {90, 80, 70}, 100,
                {kRunTime, kVoltage}},
        FitCase{"one_axis_alone", {kCurrent}, {500}, 100, {kCurrent}}, FitCase{"none", {}, {}, 100, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora
