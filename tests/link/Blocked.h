#pragma once

// Waiting on the UI thread without handling any event, as a blocked handler does.

#include <functional>

namespace pelmora::test {

// True once cond holds, false when timeoutMs pass first.
bool WaitBlocked(const std::function<bool()>& cond, int timeoutMs = 3000);

// Handles every event posted so far, so that a wake-up that was coming has come.
void HandlePostedEvents();

}  // namespace pelmora::test
