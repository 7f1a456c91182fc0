/*
 * Feeds a fixed reply and a set of requests through FaultInjector without a device or a clock.
 * Replies go through apply, which returns the bytes for the line or nothing when the reply is
 * dropped; requests go through admit, which decides between serving, refusing with an exception
 * code and ignoring. Chances of 1 make a fault certain, so its exact effect can be checked, while
 * fractions are checked by counting over many calls. The random engines have fixed seeds, so a run
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <set>

#include "loadsim/FaultInjector.h"
#include "protocol/Crc.h"

namespace pelmora::loadsim {
namespace {

// A read of twelve input registers: a reply with data bytes between its head and its CRC.
const Frame kReply = [] {
    // Address, function and byte count: 24 data bytes for twelve registers of two bytes.
    Frame reply{0x01, 0x04, 24};
    for (std::uint8_t value : {0, 1, 0, 25, 25, 127, 0, 0, 0, 0, 0, 0}) {
        // Registers travel high byte first, and these values all fit in the low byte.
        reply.insert(reply.end(), {0, value});
    }
    // The CRC adds two bytes: 3 + 24 + 2 = 29 in all.
    return WithCrc(reply);
}();

// Compares only the length both frames share, so extra or missing bytes do not show here; the
// corrupt case checks the size first.
std::set<std::size_t> DifferingBytes(const Frame& a, const Frame& b) {
    std::set<std::size_t> at;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) at.insert(i);
    }
    return at;
}

TEST(FaultInjector, EachReplyFaultDoesWhatItSays) {
    const struct {
        const char* name;
        FaultOptions options;
        std::function<void(const Frame& line)> check;
    } cases[] = {
        {"none", {}, [](const Frame& line) { EXPECT_EQ(line, kReply); }},
        {"corrupt",
         {.corruptChance = 1},
         [](const Frame& line) {
             ASSERT_EQ(line.size(), kReply.size());
             EXPECT_EQ(DifferingBytes(line, kReply).size(), 1U);
             EXPECT_FALSE(EndsWithCrc(line));
         }},
        {"wrong unit",
         {.wrongUnitChance = 1},
         [](const Frame& line) {
             ASSERT_EQ(line.size(), kReply.size());
             EXPECT_TRUE(EndsWithCrc(line)) << "only the address is wrong";
             EXPECT_NE(line[0], kReply[0]);
             // 1 to 247 are the unit addresses Modbus allows for a single device, so the wrong
             // address must still be a plausible one.
             EXPECT_GE(line[0], 1);
             EXPECT_LE(line[0], 247);
             // The CRC is left out of the comparison because it covers the address and so changes
             // with it.
             EXPECT_EQ(Frame(line.begin() + 1, line.end() - 2),
                       Frame(kReply.begin() + 1, kReply.end() - 2));
         }},
        {"stray",
         {.strayChance = 1},
         [](const Frame& line) {
             ASSERT_GT(line.size(), kReply.size());
             EXPECT_LE(line.size(), kReply.size() + 4);
             // The 29 bytes of the reply come through whole and in front; the one to four stray
             // bytes follow them.
             EXPECT_EQ(Frame(line.begin(), line.begin() + 29), kReply);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(3);
        FaultInjector faults(c.options, random);
        // The fault is certain, but its details are drawn at random, so one pass would show only
        // one variant.
        for (int i = 0; i < 50; ++i) {
            const auto line = faults.apply(kReply);
            // An empty result is a dropped reply. None of these cases drops, and the check below
            // dereferences it.
            ASSERT_TRUE(line);
            c.check(*line);
        }
    }
}

TEST(FaultInjector, CorruptionReachesEveryByteOfTheReply) {
    std::mt19937_64 random(11);
    FaultInjector faults({.corruptChance = 1}, random);
    std::set<std::size_t> hit;
    // With 29 positions drawn evenly, 500 draws miss a given one with a chance of (28/29)^500,
    // about 2 in 100 million.
    for (int i = 0; i < 500; ++i) {
        const std::set<std::size_t> at = DifferingBytes(*faults.apply(kReply), kReply);
        hit.insert(at.begin(), at.end());
    }
    EXPECT_EQ(hit.size(), kReply.size()) << "the address, the head, the data and the CRC";
}

TEST(FaultInjector, ChancesHitAboutTheirFraction) {
    std::mt19937_64 random(5);
    FaultInjector dropping({.dropChance = 0.3}, random);
    FaultInjector refusing({.exceptionChance = 0.2}, random);
    int dropped = 0;
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        dropped += dropping.apply(kReply) ? 0 : 1;
        refused += refusing.admit(kReply).handling == Admission::Handling::Refuse ? 1 : 0;
    }
    // 2000 × 0.3 = 600 with a standard deviation near 20, and 2000 × 0.2 = 400 with one near 18.
    // Both margins are about five deviations wide.
    EXPECT_NEAR(dropped, 600, 100);
    EXPECT_NEAR(refused, 400, 90);
}

TEST(FaultInjector, AnExceptionFaultRefusesWithDeviceFailure) {
    std::mt19937_64 random(1);
    FaultInjector faults({.exceptionChance = 1}, random);
    const Admission a = faults.admit(kReply);
    EXPECT_EQ(a.handling, Admission::Handling::Refuse);
    EXPECT_EQ(a.exceptionCode, 0x04);
    FaultInjector none({}, random);
    EXPECT_EQ(none.admit(kReply).handling, Admission::Handling::Serve);
}

TEST(FaultInjector, WriteFaultsTakeEveryWriteAndNothingElse) {
    using H = Admission::Handling;
    // The write flag is the expected classification: 0x05, 0x06, 0x0F and 0x10 count as writes,
    // while reads and a function outside these groups must be served as usual.
    const struct {
        const char* name;
        Frame request;
        bool write;
    } requests[] = {
        {"read holding", WithCrc({1, 0x03, 0, 0, 0, 12}), false},
        {"read inputs", WithCrc({1, 0x04, 0, 0, 0, 12}), false},
        {"write coil", WithCrc({1, 0x05, 0, 0, 0xFF, 0}), true},
        {"write register", WithCrc({1, 0x06, 0, 2, 0, 1}), true},
        {"write coils", WithCrc({1, 0x0F, 0, 0, 0, 1, 1, 1}), true},
        {"write registers", WithCrc({1, 0x10, 0, 4, 0, 1, 2, 0x03, 0xE8}), true},
        {"unknown function", WithCrc({1, 0x2B, 0x0E}), false},
    };
    std::mt19937_64 random(1);
    // 0x03 differs from the 0x04 of the exception fault, so the check below shows that the
    // configured code is the one used.
    FaultInjector rejecting({.rejectWritesCode = 0x03}, random);
    FaultInjector ignoring({.ignoreWrites = true}, random);
    for (const auto& r : requests) {
        const Admission rejected = rejecting.admit(r.request);
        EXPECT_EQ(rejected.handling, r.write ? H::Refuse : H::Serve) << r.name;
        if (r.write) {
            EXPECT_EQ(rejected.exceptionCode, 0x03) << r.name;
        }
        EXPECT_EQ(ignoring.admit(r.request).handling, r.write ? H::Ignore : H::Serve) << r.name;
    }
}

}  // namespace
}  // namespace pelmora::loadsim
