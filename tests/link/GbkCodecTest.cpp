/*
 * Converts a Chinese caption to GBK and back, two bytes for each of its four characters, and
 * checks that ASCII text keeps its bytes.
 */
#include <gtest/gtest.h>

#include "link/GbkCodec.h"

namespace pelmora::test {
namespace {

TEST(GbkCodecTest, CaptionRoundTripsThroughGbkBytes) {
    const QString caption = QStringLiteral("设定电流");
    const GbkText bytes = ToGbk(caption);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "\xC9\xE8\xB6\xA8");  // 设定
    EXPECT_EQ(FromGbk(bytes), caption);
    EXPECT_EQ(ToGbk(QStringLiteral("0.00A")), "0.00A");
}

}  // namespace
}  // namespace pelmora::test
