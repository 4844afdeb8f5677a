#pragma once
#include "tests/support/event_ceiling.h"

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

namespace testsupport {

// Runs the event loop until `done` holds. When it still does not at the
// ceiling, the result fails the test, naming what was waited for.
template <typename Done>
::testing::AssertionResult eventually(Done done, const char* what, int ceilingMs = kEventCeilingMs) {
    if (QTest::qWaitFor(done, ceilingMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still not so after " << ceilingMs << " ms: " << what;
}

}  // namespace testsupport

// A condition awaited by the test: a failure of the GoogleTest test when it
// never holds (a message may follow with <<, as after EXPECT_TRUE).
#define EXPECT_EVENTUALLY(condition) \
    EXPECT_TRUE(::testsupport::eventually([&] { return bool(condition); }, #condition))
#define ASSERT_EVENTUALLY(condition) \
    ASSERT_TRUE(::testsupport::eventually([&] { return bool(condition); }, #condition))
