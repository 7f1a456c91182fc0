/*
 * Checks the two stages a read reply passes: whether its bytes can be accepted at all, and what a
 * register is worth once the reply has been split into decimal text fields. The first stage takes
 * complete replies built around one fixed body; the second takes hand-made field lists, including
 * short ones and register numbers out of range.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "protocol/ReadResponse.h"

namespace pelmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 24 bytes: twelve registers of two bytes each.
const Bytes kBody{0x79, 0x42, 0xBD, 0xF2, 0x21, 0x06, 0xF0, 0x84, 0x77, 0x62, 0xF0, 0xF3,
                  0xCB, 0x4D, 0x76, 0x4D, 0xC7, 0x07, 0x20, 0x51, 0x15, 0x9A, 0x0F, 0x89};

// Three header bytes, the body and two CRC bytes make 29; 0x18 is the body's length. The caller
// gives the CRC, so a case can pair a reply with a wrong one.
Bytes Reply(std::uint8_t unit, std::uint8_t function, std::uint8_t crcLow, std::uint8_t crcHigh) {
    Bytes reply = kBody;
    reply.insert(reply.begin(), {unit, function, 0x18});
    reply.push_back(crcLow);
    reply.push_back(crcHigh);
    return reply;
}

TEST(IsVerifiedResponse, TrustsOnlyWholeRepliesFromUnitOneWithTheirCrc) {
    const Bytes settings = Reply(0x01, 0x03, 0x4D, 0x35);
    const Bytes measurements = Reply(0x01, 0x04, 0xA3, 0x4A);
    Bytes corrupted = settings;
    // Byte 12 lies in the body, and the CRC still belongs to the old value.
    corrupted[12] ^= 0x01;
    Bytes extended = settings;
    extended.push_back(0x00);
    const struct {
        const char* what;
        Bytes bytes;
        bool verified;
    } cases[] = {
        {"settings reply", settings, true},
        {"measurement reply", measurements, true},
        {"flipped CRC byte", Reply(0x01, 0x03, 0x4C, 0x35), false},
        {"CRC high byte first", Reply(0x01, 0x03, 0x35, 0x4D), false},
        {"corrupted register byte", corrupted, false},
        {"unit 2 with its own CRC", Reply(0x02, 0x03, 0x4C, 0xF2), false},
        {"28 bytes", Bytes(settings.begin(), settings.end() - 1), false},
        {"30 bytes", extended, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsVerifiedResponse(c.bytes), c.verified) << c.what;
}

// Register n has its high field at 3 + 2n and its low field right after. Register 3 reads 3 * 256
// + 232 = 1000.
TEST(RegisterValue, TakesHighThenLowFieldAndReadsMissingAsZero) {
    std::vector<GbkText> fields(29, "0");
    fields[3] = "1";  // register 0, high
    fields[4] = "2";  // register 0, low
    fields[9] = "3";  // register 3, high
    fields[10] = "232";
    fields[25] = "255";  // register 11
    fields[26] = "255";
    EXPECT_EQ(RegisterValue(fields, 0), 258.0);
    EXPECT_EQ(RegisterValue(fields, 3), 1000.0);
    EXPECT_EQ(RegisterValue(fields, 11), 65535.0);

    // Ten fields keep register 3's high field but lose its low one, which then counts as 0: 3 *
    // 256 = 768.
    const std::vector<GbkText> cut(fields.begin(), fields.begin() + 10);
    EXPECT_EQ(RegisterValue(cut, 3), 768.0);
    EXPECT_EQ(RegisterValue(cut, 11), 0.0);
    EXPECT_EQ(RegisterValue({}, 0), 0.0);
}

// Only the twelve registers of a block exist; the field arithmetic must not run for others.
TEST(RegisterValue, NoSuchRegisterReadsAsZero) {
    // 60 fields are enough to hold registers 12 and 13 as well, so a zero there can come only from
    // the check of the number, not from a missing field.
    std::vector<GbkText> fields(60, "7");
    for (const int n :
         {-1, 12, 13, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        EXPECT_EQ(RegisterValue(fields, n), 0.0) << n;
    }
}

}  // namespace
}  // namespace pelmora
