/*
 * Polls a condition while leaving queued Qt events untouched, and drains that queue separately on
 * request.
 */
#include "Blocked.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace pelmora::test {

bool WaitBlocked(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // timeout of 0.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void HandlePostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace pelmora::test
