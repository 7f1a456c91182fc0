/*
 * Checks the conversion from UTF-8 to GBK by Gbk and back by Utf8. Texts must survive the round
 * trip, have the expected bytes, lose just the characters that cannot be converted, and come out
 * whole when long.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/GbkText.h"

namespace pelmora {
namespace {

TEST(Gbk, ConvertsTheConsoleTextsBothWays) {
    const char* texts[] = {
        "[Pelmora]数控电子负载60D50I专用控制程序v1.0.0",
        "设定\r\n电压",
        "设定电流",
        "电压偏差",
        "电流系数",
        "CC恒流",
        "CR恒电阻",
        "CW恒功率",
        "联机",
        "断开",
        "开启负载",
        "关闭负载",
        "保存数据记录",
        "秒/次",
        "实时状态：",
        "设备ID:",
        "校电压",
        "校电流",
        "宋体",
        "微软雅黑",
    };
    for (const char* text : texts) {
        GbkText gbk = Gbk(text);
        // Chinese characters take three bytes in UTF-8 and two in GBK, so an equal length would
        // mean nothing was converted.
        EXPECT_LT(gbk.size(), std::string(text).size()) << text;
        EXPECT_EQ(Utf8(gbk), text);
    }
}

TEST(Gbk, TakesTwoBytesPerChineseCharacter) {
    EXPECT_EQ(Gbk("设定"), "\xC9\xE8\xB6\xA8");
    EXPECT_EQ(Gbk("设定\r\n电压").size(), 10U);
    EXPECT_EQ(Gbk("9600"), "9600");
}

TEST(Gbk, LeavesOutWhatCannotBeConverted) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(Gbk("a" + emoji + "b"), "ab");
    EXPECT_EQ(Gbk("ab\xE8"), "ab");  // a cut-off UTF-8 character
    // The b is written \x62 because a plain b would be read as another digit of the escape before
    // it.
    EXPECT_EQ(Utf8("a\xFF\x62"), "ab");
    EXPECT_EQ(Utf8("ab\xC9"), "ab");  // a cut-off GBK character
}

TEST(Gbk, ConvertsLongTextsWhole) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string utf8;
    GbkText gbk;
    for (int i = 0; i < 500; ++i) {
        utf8 += "电" + emoji + "x";
        gbk += "\xB5\xE7x";
    }
    EXPECT_EQ(Gbk(utf8), gbk);
    // Per round 电 takes three bytes and x one; the emoji is already gone.
    EXPECT_EQ(Utf8(gbk).size(), 500U * 4U);
}

}  // namespace
}  // namespace pelmora
