#pragma once

// What the simulated load can take, and the line it listens on.

#include <chrono>

namespace pelmora::loadsim {

inline constexpr double kMaxVolts = 60.0;
inline constexpr double kMaxAmps = 50.0;
inline constexpr double kMaxWatts = 1000.0;

// 9600 baud, 8N1: ten bits a character.
inline constexpr std::chrono::microseconds kCharacterTime{1042};
// A frame ends after 3.5 character times of silence.
inline constexpr std::chrono::microseconds kFrameGap{3646};
// Between a stray byte of a transceiver turning around and the reply: longer than a frame's
// closing silence, so that the byte stands as a frame of its own.
inline constexpr std::chrono::microseconds kStrayBytePause{5000};

}  // namespace pelmora::loadsim
