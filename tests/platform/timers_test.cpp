/*
 * Checks the order in which the fake timer service fires its callbacks, and that stopped timers
 * stay silent.
 */
#include "tests/support/fake_timers.h"

#include <gtest/gtest.h>
#include <string>

TEST(FakeTimers, FireInDueOrderAndCancel) {
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers(clock);
    std::string log;
    auto once = timers.after(1.0, [&] { log += "once@" + std::to_string(int(clock.monotonic - 1000)) + " "; });
    auto tick = timers.every(0.4, [&] { log += "tick "; });
    auto dropped = timers.after(0.5, [&] { log += "dropped "; });
    dropped->cancel();
    // Ticks fall due at 0.4, 0.8 and 1.2, the one-shot at 1.0 between the last two.
    timers.advance(1.3);
    EXPECT_EQ(log, "tick tick once@1 tick ");
    tick.reset();
    timers.advance(5);
    EXPECT_EQ(log, "tick tick once@1 tick ");
    EXPECT_EQ(timers.pendingCount(), 0);
}
