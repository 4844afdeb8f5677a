#include "platform/notifications.h"
#include "platform/workspace.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace {

// Without a session bus the programs run on: one warning line, posts and
// observations do nothing, every claim succeeds and nothing runs.
TEST(NoSessionBusTest, ServicesDegradeWithOneWarning) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // before the bus is first touched
    testing::internal::CaptureStderr();
    auto& center = platform::DBusNotificationCenter::instance();
    int calls = 0;
    auto observation = center.observe(platform::kNoteAddedNotification, [&](const QString&) { ++calls; });
    center.post(platform::kNoteAddedNotification, "test");
    auto& workspace = platform::DBusWorkspace::instance();
    EXPECT_TRUE(workspace.claimBundleIdentifier("com.marlowfen.Quillarium"));
    EXPECT_FALSE(workspace.isRunning("com.marlowfen.Quillarium"));
    EXPECT_EQ(workspace.processIdentifier("com.marlowfen.Quillarium"), std::nullopt);
    EXPECT_FALSE(workspace.forceTerminate("com.marlowfen.Quillarium"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "WARNING: No D-Bus session bus; the Quillarium programs cannot reach each other\n");
    EXPECT_EQ(calls, 0);
}

}  // namespace
