#pragma once
#include <cmath>
#include <cstdint>

namespace clipboard {

// Whole microseconds from `earlier` to `later` on the monotonic clock.
// Rounding keeps sums of 0.1 s steps exact, so that "exactly one second"
// compares as one second.
inline std::int64_t elapsedMicroseconds(double earlier, double later) {
    return std::llround((later - earlier) * 1e6);
}

inline constexpr std::int64_t kOneSecond = 1'000'000;

}  // namespace clipboard
