/*
 * Checks the helpers that cut, search and compare GBK text. SplitText and ReplaceFirst must
 * respect character boundaries, because the second byte of a GBK character can equal an ASCII
 * letter; LeftBytes and TextEquals work on plain bytes. kTrailA supplies such a character for the
 * boundary cases.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/ValueText.h"

namespace pelmora {
namespace {

// 0x81 0x41 is one character whose second byte is the letter A.
const GbkText kTrailA = "\x81\x41";

// A separator at the end closes the last item and opens no new one, so "1,2," gives two items and
// "," one empty item. An empty text gives no items, and an empty separator leaves the text in one
// piece.
TEST(SplitText, CutsAtSeparatorsBetweenCharacters) {
    const struct {
        GbkText text;
        GbkText separator;
        std::vector<GbkText> items;
    } cases[] = {
        {"", ",", {}},
        {"5", ",", {"5"}},
        {"1,2,3", ",", {"1", "2", "3"}},
        {"1,,3", ",", {"1", "", "3"}},
        {",1", ",", {"", "1"}},
        {"1,2,", ",", {"1", "2"}},
        {",", ",", {""}},
        {",,", ",", {"", ""}},
        {"1,2", "", {"1,2"}},
        {"a, b, c", ", ", {"a", "b", "c"}},
        {"ab,,", ",,", {"ab"}},
        {"a,b", ",b,", {"a,b"}},
        {kTrailA + "Ax", "A", {kTrailA, "x"}},
        {"1,\xB0", ",", {"1", "\xB0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitText(c.text, c.separator), c.items)
            << '"' << c.text << "\" at \"" << c.separator << '"';
    }
}

TEST(SplitText, SplitsAJoinedReplyIntoItsFields) {
    std::vector<GbkText> fields;
    GbkText joined;
    for (int i = 0; i < 29; ++i) {
        fields.push_back(ToDecimalText(i * 8));
        joined += (i ? "," : "") + fields.back();
    }
    EXPECT_EQ(SplitText(joined, ","), fields);
    // A reply that ends in a comma must still give 29 fields, not 30.
    EXPECT_EQ(SplitText(joined + ",", ","), fields);
}

TEST(LeftBytes, CutsBytesNotCharacters) {
    const GbkText setpoint = "\xC9\xE8\xB6\xA8";  // 设定
    const GbkText current = "\xB5\xE7\xC1\xF7";   // 电流
    EXPECT_EQ(LeftBytes(setpoint + current, 4), setpoint);
    EXPECT_EQ(LeftBytes(setpoint, 10), setpoint);
    // Three bytes keep the first character and half of the second.
    EXPECT_EQ(LeftBytes(setpoint, 3), "\xC9\xE8\xB6");
    EXPECT_EQ(LeftBytes(setpoint, 0), "");
    EXPECT_EQ(LeftBytes(setpoint, -1), "");
    EXPECT_EQ(LeftBytes("", 4), "");
}

// An empty search text changes nothing, and case counts. In kTrailA + "A" the A inside the
// two-byte character is passed over and the one after it is removed.
TEST(ReplaceFirst, ReplacesOnlyTheFirstExactOccurrence) {
    const struct {
        GbkText text;
        GbkText find;
        GbkText replacement;
        GbkText result;
    } cases[] = {
        {"012.5V", "V", "", "012.5"}, {"1.00A", "V", "", "1.00A"},
        {"1V2V", "V", "", "12V"},     {"1v", "V", "", "1v"},
        {"", "V", "x", ""},           {"abc", "", "x", "abc"},
        {"abc", "c", "XYZ", "abXYZ"}, {"abc", "abcd", "", "abc"},
        {"abcab", "ab", "-", "-cab"}, {kTrailA + "A", "A", "", kTrailA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceFirst(c.text, c.find, c.replacement), c.result)
            << '"' << c.text << "\" find \"" << c.find << '"';
    }
}

TEST(TextEquals, ComparesExactBytes) {
    const GbkText online = "\xC1\xAA\xBB\xFA";  // 联机
    EXPECT_TRUE(TextEquals(online, online));
    EXPECT_TRUE(TextEquals("", GbkText{}));
    EXPECT_FALSE(TextEquals("ON", "on"));
    EXPECT_FALSE(TextEquals("ON", "ON "));
    // A text must not equal its own beginning.
    EXPECT_FALSE(TextEquals(online, LeftBytes(online, 2)));
    EXPECT_FALSE(TextEquals(online, "\xB6\xCF\xBF\xAA"));  // 断开
}

}  // namespace
}  // namespace pelmora
