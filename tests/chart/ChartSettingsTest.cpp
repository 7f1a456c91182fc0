// The chart's remembered settings as text: read back as written, and a line that makes no
// sense leaves the default.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "chart/ChartSettings.h"
#include "chart/Cursors.h"
#include "history/Quantity.h"

namespace pelmora {
namespace {

// A vector copy of the built-in list, so that it can stand as the curves member of an expected
// ChartSettings and be compared with a loaded one.
const std::vector<std::size_t> kDefaults(kDefaultQuantities.begin(), kDefaultQuantities.end());

struct TextCase {
    const char* name;
    const char* text;
    ChartSettings expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsText_ : public ::testing::TestWithParam<TextCase> {};

TEST_P(SettingsText_, ReadsWhatMakesSense) {
    EXPECT_EQ(SettingsFromText(GetParam().text), GetParam().expected);
}

// One bad entry rejects its whole line: "curves=0,9" gives kDefaults, not {0}. An empty list is
// valid and differs from a missing key, and a repeated curve keeps its first place, so 3,3,1 reads
// as 3,1.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsText_,
    ::testing::Values(
        TextCase{"nothing_keeps_the_defaults", "", {kDefaults, {}, {}}},
        TextCase{"all_three", "curves=5,0\nwindow=2\ngeometry=10,-20,800,500\n",
                 {{5, 0}, TimeWindow::OneHour, QRect(10, -20, 800, 500)}},
        TextCase{"no_curves_checked", "curves=\n", {{}, {}, {}}},
        TextCase{"a_curve_twice_counts_once", "curves=3,3,1\n", {{3, 1}, {}, {}}},
        TextCase{"an_unknown_curve_keeps_the_defaults", "curves=0,9\n", {kDefaults, {}, {}}},
        TextCase{"a_word_for_a_number", "curves=a\nwindow=x\n", {kDefaults, {}, {}}},
        TextCase{"an_unknown_window", "window=4\n", {kDefaults, {}, {}}},
        TextCase{"an_empty_window_size", "geometry=1,2,0,5\n", {kDefaults, {}, {}}},
        TextCase{"unknown_keys_and_spaces", " curves = 2 \nzoom=3\n", {{2}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartSettings, WrittenWholeAndReadBack) {
    QTemporaryDir dir;
    // The pelmora folder does not exist yet, so SaveSettings has to create it.
    const QString path = dir.filePath(QStringLiteral("pelmora/chart.conf"));
    const ChartSettings s{{8, 4, 1}, TimeWindow::All, QRect(1, 2, 900, 700)};
    ASSERT_EQ(SaveSettings(s, path), std::nullopt);
    EXPECT_EQ(LoadSettings(path), s);
    EXPECT_EQ(SettingsFromText(SettingsText(s)), s);
    EXPECT_EQ(LoadSettings(dir.filePath(QStringLiteral("missing.conf"))).curves, kDefaults);
    // chart.conf is a plain file by now, so it cannot serve as a folder and the save must fail.
    EXPECT_NE(SaveSettings(s, dir.filePath(QStringLiteral("pelmora/chart.conf/inside"))), std::nullopt);
}

TEST(Cursors, ClickPlacesAThenBThenMovesTheNearerOne) {
    Cursors c;
    EXPECT_FALSE(c.any());
    c.Click(100);
    EXPECT_EQ(c.a(), 100);
    EXPECT_FALSE(c.both());
    c.Click(500);
    EXPECT_EQ(c.b(), 500);
    // 420 is 80 from B at 500 but 320 from A at 100, so B moves.
    c.Click(420);
    EXPECT_EQ(c.a(), 100);
    EXPECT_EQ(c.b(), 420);
    c.Click(90);
    EXPECT_EQ(c.a(), 90);
    c.Move(1, 1000);
    EXPECT_EQ(c.b(), 1000);
    c.Clear();
    EXPECT_FALSE(c.any());
    c.Move(0, 5);
    EXPECT_FALSE(c.any()) << "a cursor not placed cannot be moved";
}

}  // namespace
}  // namespace pelmora
