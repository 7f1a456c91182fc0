// A week of polling held in the history: the newest day at full resolution, all of it within
// 20 MB of heap. Heap bytes are counted by this test program's own operator new.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "HistoryFixtures.h"
#include "history/SampleHistory.h"

namespace {

std::atomic<long long> heapBytes{0};
std::atomic<long long> peakBytes{0};

}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const long long now = heapBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes;
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    heapBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace pelmora {
namespace {

constexpr std::int64_t kWeekOfReadings = 7 * 72'000;
constexpr long long kBudgetBytes = 20LL * 1024 * 1024;

TEST(HistoryMemory, AWeekOfPollingStaysUnderTwentyMegabytes) {
    const long long before = heapBytes;
    peakBytes = before;
    auto history = std::make_unique<SampleHistory>();
    for (std::int64_t n = 0; n < kWeekOfReadings; ++n) {
        history->Append(test::Reading(n, n % 5000 == 0));
    }
    const long long most = peakBytes - before;
    EXPECT_LT(most, kBudgetBytes) << most / 1024 << " KiB at most";
    // The newest day is whole.
    const std::size_t day = 72'000;
    ASSERT_GE(history->size(), day);
    for (std::size_t k = 0; k < day; k += 997) {
        const std::size_t i = history->size() - day + k;
        const Sample expected = test::Reading(kWeekOfReadings - static_cast<std::int64_t>(day - k));
        EXPECT_EQ((*history)[i].timeMs, expected.timeMs);
        EXPECT_EQ((*history)[i].values, expected.values);
    }
    // And the week before it is there, thinned.
    EXPECT_EQ((*history)[0].timeMs, test::kStartMs);
    EXPECT_LT(history->size(), static_cast<std::size_t>(kWeekOfReadings) / 2);
    history.reset();
    EXPECT_LE(heapBytes - before, 0);
}

}  // namespace
}  // namespace pelmora
