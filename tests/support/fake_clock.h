#pragma once
#include "platform/clock.h"

namespace testsupport {

// A clock that moves only when the test says so.
class FakeClock final : public platform::Clock {
public:
    double monotonicSeconds() const override { return monotonic; }
    double wallMillisecondsSince1970() const override { return wallMs; }
    void advance(double seconds) {
        monotonic += seconds;
        wallMs += seconds * 1000.0;
    }
    double monotonic = 1000.0;
    double wallMs = 1'700'000'000'000.0;
};

}  // namespace testsupport
