#pragma once
#include "platform/clock.h"

namespace testsupport {

// A clock that moves on by a fixed step at every read, so that a time budget
// runs out after a known number of reads. The default step, 1/256 s, is exact
// in binary, so budgets given in steps compare exactly.
class SteppingClock final : public platform::Clock {
public:
    double monotonicSeconds() const override { return now += step; }
    double wallMillisecondsSince1970() const override { return 0; }
    double step = 1.0 / 256;
    mutable double now = 0;
};

}  // namespace testsupport
