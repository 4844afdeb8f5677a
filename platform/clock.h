#pragma once
#include <chrono>

namespace platform {

// Time behind a seam: production code reads a Clock it was given, tests
// advance a fake one by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic clock (never jumps, unrelated to the calendar).
    virtual double monotonicSeconds() const = 0;
    // Wall-clock time: milliseconds since 1970-01-01 UTC.
    virtual double wallMillisecondsSince1970() const = 0;
};

class SystemClock final : public Clock {
public:
    double monotonicSeconds() const override;
    double wallMillisecondsSince1970() const override;
    static SystemClock& instance();
};

}  // namespace platform
