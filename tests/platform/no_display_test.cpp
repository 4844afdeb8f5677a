#include "platform/key_grab_probe.h"
#include "settings/sr_shortcut_key.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace {

// Without an X server (a Wayland session, a console) nothing can be asked:
// every combination counts as free.
TEST(NoDisplayTest, EveryShortcutCountsAsFree) {
    unsetenv("DISPLAY");
    EXPECT_EQ(platform::probeKeyGrab(54, 0x5), platform::KeyGrabProbe::NoDisplay);
    EXPECT_FALSE(SRShortcutKey::isUsedBySystem(8, 0x120000));
}

}  // namespace
