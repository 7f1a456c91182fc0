/*
 * Drives RequestFramer and ReplyPacer with made-up times, so no test waits and each instant is
 * exact. The framer turns incoming bytes into requests: feed returns those completed by length or
 * by an earlier silence, and expire hands over what is left once the deadline is reached. The
 * pacer works the other way: due says which bytes may go out now, and written reports what was
 * sent, moves the schedule on and returns the replies finished by it.
 */
#include <gtest/gtest.h>

#include "loadsim/Ratings.h"
#include "loadsim/ReplyPacer.h"
#include "loadsim/RequestFramer.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace pelmora::loadsim {
namespace {

using std::chrono::milliseconds;
const Clock::time_point t0{std::chrono::seconds(100)};
const Frame kSettings(FrameReadSettings.begin(), FrameReadSettings.end());
const Frame kLoadOn(FrameLoadOn.begin(), FrameLoadOn.end());

Frame Joined(const Frame& a, const Frame& b) {
    Frame all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

TEST(RequestFramer, AKnownRequestEndsWithItsLastByte) {
    RequestFramer framer;
    EXPECT_EQ(framer.feed(kSettings, t0), std::vector<Frame>{kSettings});
    EXPECT_FALSE(framer.deadline());

    // One byte a millisecond: the steps must stay shorter than kFrameGap, or the framer would cut
    // the request apart.
    for (std::size_t i = 0; i < kLoadOn.size(); ++i) {
        const auto done = framer.feed({&kLoadOn[i], 1}, t0 + milliseconds(i));
        EXPECT_EQ(done.empty(), i + 1 < kLoadOn.size()) << "byte " << i;
        if (!done.empty()) {
            EXPECT_EQ(done, std::vector<Frame>{kLoadOn});
        }
    }
    EXPECT_EQ(framer.feed(Joined(kSettings, kLoadOn), t0),
              (std::vector<Frame>{kSettings, kLoadOn}));
}

TEST(RequestFramer, SilenceEndsARequestOfUnknownLength) {
    RequestFramer framer;
    // The framer knows no length for function 0x2B, so only silence can end this frame.
    const Frame unknown{0x01, 0x2B, 0x0E, 0x01, 0x00};
    EXPECT_TRUE(framer.feed(unknown, t0).empty());
    EXPECT_EQ(framer.deadline(), t0 + kFrameGap);
    // The deadline itself counts as expired; a microsecond earlier does not.
    EXPECT_FALSE(framer.expire(t0 + kFrameGap - std::chrono::microseconds(1)));
    EXPECT_EQ(framer.expire(t0 + kFrameGap), unknown);
    EXPECT_FALSE(framer.deadline());
}

TEST(RequestFramer, SilenceSeparatesNoiseFromTheNextRequest) {
    RequestFramer framer;
    const Frame noise{0x01, 0x03, 0x00};
    EXPECT_TRUE(framer.feed(noise, t0).empty());
    // No expire call comes between: feed itself sees the 5 ms gap, closes the noise as a frame of
    // its own and then starts the new request.
    EXPECT_EQ(framer.feed(kSettings, t0 + milliseconds(5)), (std::vector<Frame>{noise, kSettings}));
}

TEST(RequestFramer, WriteMultipleTakesItsLengthFromTheByteCount) {
    RequestFramer framer;
    // Seven bytes up to and including the byte count, 4 data bytes as it says, and 2 for the CRC:
    // 13. The request joined behind shows that the cut falls exactly there.
    const Frame multiple{0x01, 0x10, 0x00, 0x03, 0x00, 0x02, 0x04,
                         0x00, 0x7D, 0x03, 0xE8, 0xAA, 0xBB};
    EXPECT_EQ(framer.feed(Joined(multiple, kSettings), t0),
              (std::vector<Frame>{multiple, kSettings}));
}

TEST(RequestFramer, EndlessBytesAreCutAtTheLongestFrame) {
    RequestFramer framer;
    const Frame flood(300, 0x2B);
    const auto done = framer.feed(flood, t0);
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(done[0].size(), 256U);
    // 300 − 256 = 44 bytes stay buffered and end by silence.
    EXPECT_EQ(framer.expire(t0 + kFrameGap)->size(), 44U);
}

TEST(ReplyPacer, BytesFollowOneCharacterTimeApartAndRepliesQueue) {
    ReplyPacer pacer;
    const Frame first(29, 0x11);
    const Frame second(8, 0x22);
    pacer.queue(first, t0);
    pacer.queue(second, t0);
    EXPECT_TRUE(pacer.due(t0 - std::chrono::microseconds(1)).empty());
    EXPECT_EQ(pacer.due(t0).size(), 1U);
    EXPECT_EQ(pacer.due(t0 + kCharacterTime).size(), 2U) << "a wake-up a character late";
    // Two bytes have gone out, so the third is due two character times after the start. The reply
    // is unfinished, hence the empty result.
    EXPECT_TRUE(pacer.written(2, t0 + kCharacterTime).empty());
    EXPECT_EQ(pacer.nextDue(), t0 + kCharacterTime * 2);

    for (long k = 2; k < 28; ++k) {
        const auto at = t0 + kCharacterTime * k;
        ASSERT_EQ(pacer.due(at).size(), 1U) << "byte " << k;
        ASSERT_TRUE(pacer.written(1, at).empty());
    }
    // due only asks and changes nothing, so the time can step back to 28 in the next call. Bytes
    // of the second reply are held back until the first is written out.
    EXPECT_EQ(pacer.due(t0 + kCharacterTime * 40).size(), 1U) << "late: one byte, the first reply's last";
    EXPECT_EQ(pacer.written(1, t0 + kCharacterTime * 28), std::vector<Frame>{first});
    EXPECT_EQ(pacer.nextDue(), t0 + kCharacterTime * 29) << "the second starts when the first ends";
    EXPECT_EQ(pacer.due(t0 + kCharacterTime * 29).size(), 1U);
    EXPECT_TRUE(pacer.written(1, t0 + kCharacterTime * 29).empty());
}

// A simulator that was not scheduled for a while must not make up for it in a burst: the
// master would see a reply, and the next one, in less time than the wire takes.
TEST(ReplyPacer, AfterALateWakeUpTheWireKeepsItsPace) {
    ReplyPacer pacer;
    const Frame first(29, 0x11);
    const Frame second(8, 0x22);
    pacer.queue(first, t0);
    pacer.queue(second, t0);

    // All 29 bytes are overdue by now, yet only one may go. The time then jumps from one due byte
    // to the next.
    auto now = t0 + kCharacterTime * 40;
    std::vector<Frame> done;
    long writes = 0;
    while (done.empty()) {
        const auto due = pacer.due(now);
        ASSERT_EQ(due.size(), 1U) << "write " << writes;
        done = pacer.written(1, now);
        ++writes;
        ASSERT_TRUE(pacer.nextDue());
        // The schedule restarts from the actual write, so the lateness is not carried into the
        // following bytes.
        EXPECT_GE(*pacer.nextDue() - now, kCharacterTime);
        now = *pacer.nextDue();
    }
    EXPECT_EQ(writes, 29);
    EXPECT_EQ(done, std::vector<Frame>{first});
    EXPECT_EQ(pacer.due(now).size(), 1U) << "then the second reply, a character later";
}

}  // namespace
}  // namespace pelmora::loadsim
