#pragma once

#include <cstdint>

namespace pelmora {

// Blocks the calling (UI) thread; no event of any kind is handled meanwhile.
void SleepMs(std::int32_t ms);

}  // namespace pelmora
