/*
 * Exercises a serial link against a pseudo-terminal peer: bytes written on one side are compared
 * with what comes out on the other. Delivered bytes are gathered as ints in one vector, so order,
 * loss and duplication all show up in a single comparison. Several tests hold bytes at a middle
 * stage, read from the line but not yet handed to the handlers, and then let the event loop or
 * DeliverPending hand them over. Sends, hangups, reopens and floods are placed around that gap,
 * because that is where stale or reordered bytes could appear.
 */
#include <sys/resource.h>

#include <QFile>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>
#include <utility>

#include "LinkFixture.h"
#include "Replies.h"
#include "link/LinkWorker.h"
#include "link/SleepMs.h"
#include "link/UiTimer.h"
#include "protocol/Frames.h"

namespace pelmora::test {
namespace {

using SerialLinkTransfer = LinkFixture;

// Negative, so it cannot equal a delivered byte, which is 0 to 255.
constexpr int kTick = -1;  // a timer tick among the delivered bytes

std::vector<std::uint8_t> AllByteValues() {
    std::vector<std::uint8_t> bytes(256);
    // The uint8_t counter wraps from 255 to 0 only after the last of the 256 elements is stored.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Adds user and system time of the whole process, so a worker thread that spins is counted as well
// as the UI thread.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST_F(SerialLinkTransfer, EveryByteValuePassesUnchangedBothWays) {
    ASSERT_TRUE(link.OpenPort());
    // The set includes values that a terminal acts on or translates unless it is in raw mode, such
    // as 0x03, 0x0D, 0x11 and 0x13.
    const auto bytes = AllByteValues();
    peer.Write(bytes);
    ASSERT_TRUE(WaitForBytes(bytes.size()));
    EXPECT_EQ(received, AsInts(bytes));

    ASSERT_TRUE(link.SendBytes(bytes));
    // Asking for one byte more than was sent lets an inserted byte show up as a 257th instead of
    // staying unread.
    EXPECT_EQ(peer.Read(bytes.size() + 1, 500), bytes);
}

TEST_F(SerialLinkTransfer, SendBytesWritesExactlyTheFrame) {
    const std::vector<std::uint8_t> frame(FrameReadSettings.begin(), FrameReadSettings.end());
    const std::vector<std::uint8_t> nothing;
    ASSERT_TRUE(link.OpenPort());
    // The empty send sits between two frames: it must succeed, put nothing on the line and leave
    // the next send working.
    for (const auto& bytes : {frame, nothing, frame}) {
        EXPECT_TRUE(link.SendBytes(bytes));
        EXPECT_EQ(peer.Read(bytes.size() + 1, 300), bytes) << bytes.size() << " bytes";
    }
    link.ClosePort();
    EXPECT_FALSE(link.SendBytes(frame));
    EXPECT_TRUE(peer.Read(1, 200).empty());
}

TEST_F(SerialLinkTransfer, BytesArrivingDuringSleepComeRightAfterItBeforeTheNextTick) {
    ASSERT_TRUE(link.OpenPort());
    UiTimer timer;
    // Delivering in the hook puts queued bytes ahead of the tick even if the event loop handles
    // the due timer first.
    timer.SetBeforeTick([this] { link.DeliverPending(); });
    QObject::connect(&timer, &UiTimer::TimerTick, [this] { received.push_back(kTick); });
    timer.SetPeriod(200);

    const auto reply = ReadReply();
    std::thread load([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (std::size_t at = 0; at < reply.size(); at += 10) {
            // The min keeps the last chunk inside the reply: 25 bytes would go out as 10, 10 and
            // 5.
            peer.Write({reply.begin() + at, reply.begin() + std::min(at + 10, reply.size())});
        }
    });
    // The 200 ms tick falls due and the load's bytes arrive within this one sleep, so both are
    // waiting when the event loop runs again.
    SleepMs(600);
    load.join();
    EXPECT_TRUE(received.empty()) << "an event was handled during the sleep";

    // The wait ends at the first tick. If that tick overtook the reply, received would hold kTick
    // without all the bytes before it and the comparison below would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty() && received.back() == kTick; }));
    auto expected = AsInts(reply);
    expected.push_back(kTick);
    EXPECT_EQ(received, expected);
}

TEST_F(SerialLinkTransfer, DeliverPendingHandsOverWaitingBytesAtOnce) {
    ASSERT_TRUE(link.OpenPort());
    const std::vector<std::uint8_t> bytes{1, 3, 24, 0, 255};
    peer.Write(bytes);
    ASSERT_TRUE(WaitQueued(bytes.size()));
    // Nothing has been handed over yet, so the bytes checked below can only come from the
    // DeliverPending call.
    EXPECT_TRUE(received.empty());
    link.DeliverPending();
    EXPECT_EQ(received, AsInts(bytes));
}

TEST_F(SerialLinkTransfer, HandlerThatRunsTheEventLoopDoesNotReorderOrStallDelivery) {
    ASSERT_TRUE(link.OpenPort());
    const std::vector<std::uint8_t> first{1, 2, 3};
    const std::vector<std::uint8_t> second{4, 5, 6};
    bool nested = false;
    QObject::connect(&link, &SerialLink::ByteReceived, [&] {
        // Only the handler call for byte 1 nests. While it runs the event loop, 2 and 3 are still
        // undelivered and 4 to 6 arrive, which must neither overtake them nor get stuck.
        if (!std::exchange(nested, true)) {
            peer.Write(second);
            QTest::qWait(200);
        }
    });
    peer.Write(first);
    ASSERT_TRUE(WaitQueued(first.size()));
    ASSERT_TRUE(WaitForBytes(first.size() + second.size()));
    EXPECT_EQ(received, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SerialLinkTransfer, ClosingOrDestroyingInAHandlerDropsTheRestOfTheBatch) {
    for (const bool destroy : {false, true}) {
        // A raw pointer, because in the destroy case the handler deletes the link while the link
        // is still emitting its signal.
        auto* second = new SerialLink;
        second->SetPortNumber(kPort);
        second->SetBaudRate(9600);
        ASSERT_TRUE(second->OpenPort());
        int handled = 0;
        QObject::connect(second, &SerialLink::ByteReceived, [&, second] {
            ++handled;
            if (destroy) {
                delete second;
            } else {
                second->ClosePort();
            }
        });
        peer.Write({1, 2, 3, 4, 5, 6});
        // All six bytes must be waiting before the event loop runs; otherwise the handler might be
        // called with nothing behind it to drop.
        ASSERT_TRUE(WaitBlocked([&] { return second->UndeliveredBytes() == 6; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled > 0; }));
        // Gives wrongly kept bytes a chance to raise the count above 1.
        HandlePendingEvents();
        EXPECT_EQ(handled, 1) << (destroy ? "destroyed" : "closed");
        if (!destroy) {
            delete second;
        }
    }
}

// A reply belongs to the request it answers: what was read before a frame went out, delivered
// or not, is never delivered after it.
TEST_F(SerialLinkTransfer, BytesReadBeforeASendAreNeverDeliveredAfterIt) {
    ASSERT_TRUE(link.OpenPort());
    const auto earlier = ReadReply();
    peer.Write(earlier);
    ASSERT_TRUE(WaitQueued(earlier.size()));
    const std::vector<std::uint8_t> frame(FrameReadSettings.begin(), FrameReadSettings.end());
    ASSERT_TRUE(link.SendBytes(frame));
    // Checked before any event is handled, so the send itself must have emptied the queue.
    EXPECT_EQ(link.UndeliveredBytes(), 0u);
    EXPECT_EQ(peer.Read(frame.size(), 1000), frame);
    const auto answer = ReadReply(1, 4);
    peer.Write(answer);
    ASSERT_TRUE(WaitForBytes(answer.size()));
    HandlePendingEvents();
    EXPECT_EQ(received, AsInts(answer));
}

TEST_F(SerialLinkTransfer, HandlerThatSendsEndsTheBatchItWasHandedIn) {
    ASSERT_TRUE(link.OpenPort());
    const std::vector<std::uint8_t> frame(FrameReadSettings.begin(), FrameReadSettings.end());
    QObject::connect(&link, &SerialLink::ByteReceived, [&](int b) {
        // Sending on byte 2 discards 3, 4 and 5 although they belong to the batch now being handed
        // over. The 9 written later must still arrive.
        if (b == 2) link.SendBytes(frame);
    });
    peer.Write({1, 2, 3, 4, 5});
    ASSERT_TRUE(WaitQueued(5));
    link.DeliverPending();
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
    EXPECT_EQ(peer.Read(frame.size(), 1000), frame);
    peer.Write({9});
    ASSERT_TRUE(WaitForBytes(3));
    EXPECT_EQ(received, (std::vector<int>{1, 2, 9}));
}

// A handler that reopens the link and then runs the event loop takes the new worker's first
// wake-up inside the batch it was handed; the bytes must still come without waiting for a tick.
TEST_F(SerialLinkTransfer, WakeUpTakenByANestedLoopAfterAReopenIsNotLost) {
    ASSERT_TRUE(link.OpenPort());
    const std::vector<std::uint8_t> after{7, 8, 9};
    bool reopened = false;
    QObject::connect(&link, &SerialLink::ByteReceived, [&] {
        // The bytes 7, 8 and 9 also call this handler; only the call for byte 1 may reopen the
        // link.
        if (std::exchange(reopened, true)) return;
        ASSERT_TRUE(link.OpenPort());
        peer.Write(after);
        // This wait runs the event loop, yet the new bytes must stay undelivered because the batch
        // that holds byte 1 is not finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.UndeliveredBytes() == after.size(); }));
        QTest::qWait(50);  // the new worker's wake-up is handled in here
    });
    peer.Write({1});
    ASSERT_TRUE(WaitForBytes(1));
    // This test starts no timer, so the link has to deliver these bytes of its own accord.
    ASSERT_TRUE(WaitForBytes(1 + after.size())) << "the bytes wait for a tick";
    EXPECT_EQ(received, (std::vector<int>{1, 7, 8, 9}));
}

// A device that ignores the line rate while the UI thread is blocked: the queue stops at its
// bound, what did not fit is counted, and the link goes on as before.
TEST_F(SerialLinkTransfer, FloodWhileTheUiThreadIsBlockedStaysWithinTheBound) {
    ASSERT_TRUE(link.OpenPort());
    std::vector<std::uint8_t> flood(16 * LinkWorker::kQueueLimit);
    // 251 is prime, so the pattern does not repeat in step with blocks of a power-of-two size, and
    // a lost or shifted block shows up as a mismatch.
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<std::uint8_t>(i % 251);
    std::thread device([&] { peer.Write(flood); });
    device.join();  // the UI thread handles nothing meanwhile
    ASSERT_TRUE(WaitQueued(LinkWorker::kQueueLimit));
    link.DeliverPending();
    ASSERT_EQ(received.size(), LinkWorker::kQueueLimit);
    EXPECT_TRUE(std::equal(received.begin(), received.end(), flood.begin()));

    // Every flood byte must end up either delivered or counted as dropped; the sum stays short if
    // one vanishes uncounted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return received.size() + link.DroppedBytes() == flood.size(); }, 5000))
        << received.size() << " delivered, " << link.DroppedBytes() << " dropped";
    // How many bytes follow the first batch depends on timing. If k more were delivered, they must
    // be the last k of the flood, so the dropped ones form a single gap.
    EXPECT_TRUE(std::equal(received.begin() + LinkWorker::kQueueLimit, received.end(),
                           flood.end() - (received.size() - LinkWorker::kQueueLimit)))
        << "after the first batch only the flood's end, in order";

    const std::size_t before = received.size();
    peer.Write({1, 2, 3});
    ASSERT_TRUE(WaitForBytes(before + 3));
    EXPECT_EQ((std::vector<int>(received.begin() + static_cast<long>(before), received.end())),
              (std::vector<int>{1, 2, 3}));
}

TEST_F(SerialLinkTransfer, HangupIsReportedOnceAndLeavesTheCoreIdle) {
    ASSERT_TRUE(link.OpenPort());
    int lost = 0;
    std::size_t deliveredBeforeLoss = 0;
    QObject::connect(&link, &SerialLink::LinkLost, [&] {
        ++lost;
        // Noted at the moment of the signal, to show that the three queued bytes were handed over
        // before the loss was reported.
        deliveredBeforeLoss = received.size();
    });
    peer.Write({1, 2, 3});
    ASSERT_TRUE(WaitQueued(3));  // not yet delivered when the line goes
    peer.Hangup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost > 0; }, 500));
    EXPECT_EQ(deliveredBeforeLoss, 3u);
    const std::uint8_t frame[] = {1, 3, 0, 0, 0, 12};
    EXPECT_FALSE(link.SendBytes(frame));

    const double cpuBefore = CpuSeconds();
    QTest::qWait(2000);
    // A thread looping on the hung-up descriptor would burn close to 2 s here; the limit is a
    // tenth of one core.
    EXPECT_LT(CpuSeconds() - cpuBefore, 0.2);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(link.SendBytes(frame));
}

// An adapter that drops out and comes back under a new name, again and again: the port is
// opened afresh each time from where its link leads now, and every byte of each return is
// handed over, whatever is left of the worker before it.
TEST_F(SerialLinkTransfer, ALinkReopenedAfterEachLossFollowsTheDeviceToItsNewName) {
    const QString comLink = home.Path() + QStringLiteral("/pelmora/ports/COM3");
    int lost = 0;
    QObject::connect(&link, &SerialLink::LinkLost, [&] { ++lost; });
    std::unique_ptr<PtyPeer> current;
    for (int cycle = 1; cycle <= 20; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // The new peer is created while the old one still exists, so the system cannot give it the
        // same device name.
        auto next = std::make_unique<PtyPeer>();
        // QFile::link does not replace an existing file, so the old link has to go first.
        QFile::remove(comLink);
        ASSERT_TRUE(QFile::link(next->DevicePath(), comLink));
        current = std::move(next);
        ASSERT_TRUE(link.OpenPort());
        received.clear();
        current->Write({static_cast<std::uint8_t>(cycle), 0x55});
        ASSERT_TRUE(WaitForBytes(2));
        EXPECT_EQ(received, (std::vector<int>{cycle, 0x55}));
        current->Hangup();
        // Equality, not a minimum, so a loss reported twice in an earlier cycle also fails here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lost == cycle; }, 2000));
        link.ClosePort();
    }
}

}  // namespace
}  // namespace pelmora::test
