/*
 * Checks the queue of messages waiting for the broker and the waiting times between attempts to
 * connect, both without a network. The queue treats its two kinds of message differently: a status
 * is held once per topic with its latest value, while readings are kept in order up to a limit.
 * The tests fill the queue, empty it through TakeAll() and compare the whole sequence, where the
 * last field of a message is true for statuses and false for readings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mqtt/OutboundQueue.h"
#include "mqtt/ReconnectBackoff.h"

namespace pelmora::ctl {
namespace {

// Takes until the queue has nothing more to give, so the queue is empty afterwards.
std::vector<MqttMessage> TakeAll(OutboundQueue& queue) {
    std::vector<MqttMessage> out;
    while (auto m = queue.take()) out.push_back(*m);
    return out;
}

// The pushes alternate on purpose: each kind keeps its own order, and r1 goes after both statuses
// although it was pushed first.
TEST(OutboundQueue, StatusesFirstThenReadingsInOrder) {
    OutboundQueue queue(10);
    queue.pushReading("p/1/reading", "r1");
    queue.setStatus("p/status", "online");
    queue.pushReading("p/2/reading", "r2");
    queue.setStatus("p/1/status", "online");
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(TakeAll(queue), (std::vector<MqttMessage>{{"p/status", "online", true},
                                                         {"p/1/status", "online", true},
                                                         {"p/1/reading", "r1", false},
                                                         {"p/2/reading", "r2", false}}));
    EXPECT_TRUE(queue.empty());
}

TEST(OutboundQueue, AStatusGoesOnceWhenItChangesAndAgainAfterAResend) {
    OutboundQueue queue(10);
    queue.setStatus("p/1/status", "online");
    // "online" was not taken yet, so "silent" replaces it and one message goes out.
    queue.setStatus("p/1/status", "silent");
    EXPECT_EQ(TakeAll(queue), (std::vector<MqttMessage>{{"p/1/status", "silent", true}}));
    // The value equals the one already taken, so nothing is queued.
    queue.setStatus("p/1/status", "silent");
    EXPECT_TRUE(queue.empty());
    queue.setStatus("p/2/status", "online");
    // Puts p/1 back, which was already taken, while p/2 was still waiting and must not go twice.
    queue.resendStatuses();
    EXPECT_EQ(TakeAll(queue), (std::vector<MqttMessage>{{"p/1/status", "silent", true},
                                                         {"p/2/status", "online", true}}));
}

// A change moves a topic to the end of the order. The program's state starts first, but its change
// to "offline" puts it behind p/2, and the change of p/1 then goes behind that. The caller can
// thus decide which state is the last word by setting it last.
TEST(OutboundQueue, StatesGoInTheOrderTheyChanged) {
    OutboundQueue queue(10);
    queue.setStatus("p/status", "online");
    queue.setStatus("p/1/status", "online");
    queue.setStatus("p/2/status", "online");
    queue.setStatus("p/status", "offline");
    queue.setStatus("p/1/status", "offline");
    EXPECT_EQ(TakeAll(queue), (std::vector<MqttMessage>{{"p/2/status", "online", true},
                                                         {"p/status", "offline", true},
                                                         {"p/1/status", "offline", true}}));
    // A resend follows the order of the last changes, not the order in which the topics were first
    // set.
    queue.resendStatuses();
    EXPECT_EQ(TakeAll(queue), (std::vector<MqttMessage>{{"p/2/status", "online", true},
                                                         {"p/status", "offline", true},
                                                         {"p/1/status", "offline", true}}));
}

TEST(OutboundQueue, KeepsTheNewestReadingsAndCountsTheDropped) {
    OutboundQueue queue(3);
    queue.setStatus("p/status", "online");
    std::vector<bool> kept;
    // False does not mean that the new reading was refused but that an older one made room for it:
    // 4 pushes out 1 and 5 pushes out 2, which leaves 3, 4 and 5.
    for (int i = 1; i <= 5; ++i) kept.push_back(queue.pushReading("t", std::to_string(i)));
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false, false}));
    // The waiting status is not counted and takes no place from the readings.
    EXPECT_EQ(queue.readingsWaiting(), 3u);
    EXPECT_EQ(queue.takeDropped(), 2u);
    // Asking takes the count back to zero, so a drop is reported once.
    EXPECT_EQ(queue.takeDropped(), 0u);
    EXPECT_EQ(TakeAll(queue), (std::vector<MqttMessage>{{"p/status", "online", true},
                                                         {"t", "3", false},
                                                         {"t", "4", false},
                                                         {"t", "5", false}}));
}

TEST(ReconnectBackoff, DoublesUpToItsLongestAndStartsOverOnReset) {
    ReconnectBackoff backoff;
    std::vector<long> waits;
    for (int i = 0; i < 8; ++i) waits.push_back(backoff.next().count());
    // Milliseconds: each wait is twice the one before, and 32000 is cut to the longest, 30000,
    // where it stays.
    EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    backoff.reset();
    EXPECT_EQ(backoff.next().count(), 1000);
}

}  // namespace
}  // namespace pelmora::ctl
