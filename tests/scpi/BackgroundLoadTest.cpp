// The exchange on a thread of its own, the caller's work going on meanwhile.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "scpi/BackgroundLoad.h"

namespace pelmora::ctl {
namespace {

// A load whose exchange lasts until the caller has done its work meanwhile.
class WaitingLoad : public LoadAccess {
  public:
    int Unit() const override { return 1; }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind) override { return std::string("unused"); }
    // BackgroundLoad calls this off the caller's thread. The five-second deadline bounds the wait:
    // if the hook is not run meanwhile, the answer is 0 instead of 7 and the test fails instead of
    // hanging.
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!released && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        // Set before the throw and the return, so either way the exchange ends with the inner link
        // state changed.
        down = true;
        if (reg == 99) throw std::runtime_error("the exchange broke");
        return static_cast<std::uint16_t>(released ? 7 : 0);
    }
    std::optional<std::string> Write(const RegisterWrite&) override { return std::nullopt; }
    bool LinkDown() const override { return down; }

    // Atomic because the hook sets it on one thread while the exchange reads it on another.
    std::atomic<bool> released{false};
    std::atomic<bool> down{false};
};

TEST(BackgroundLoadTest, TheCallerWorksWhileTheExchangeIsOnTheWire) {
    WaitingLoad inner;
    BackgroundLoad load(inner);
    int calls = 0;
    load.WhileWaiting([&](int done) {
        ++calls;
        // A later call of the hook may find the inner flag already true; the wrapper must still
        // report the state from before the exchange.
        EXPECT_FALSE(load.LinkDown()) << "the link's state changed under the caller";
        inner.released = true;
        // The hook sleeps until the descriptor turns readable, at most 5000 ms.
        pollfd waiting{done, POLLIN, 0};
        ::poll(&waiting, 1, 5000);
    });
    EXPECT_EQ(load.ReadHolding(2), (std::variant<std::uint16_t, std::string>{std::uint16_t{7}}));
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(load.LinkDown()) << "as the exchange left it";
}

TEST(BackgroundLoadTest, AFailureOfTheExchangeReachesTheCaller) {
    WaitingLoad inner;
    BackgroundLoad load(inner);
    load.WhileWaiting([&](int done) {
        inner.released = true;
        pollfd waiting{done, POLLIN, 0};
        ::poll(&waiting, 1, 5000);
    });
    // Register 99 makes the inner load throw on its thread; the exception has to come out of the
    // caller's own call.
    EXPECT_THROW(load.ReadHolding(99), std::runtime_error);
}

}  // namespace
}  // namespace pelmora::ctl
