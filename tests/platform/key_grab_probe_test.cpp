#include "platform/key_grab_probe.h"
#include "platform/keymap.h"
#include "platform/shared_suite.h"
#include "settings/setting_declarations.h"
#include "settings/shared_settings.h"
#include "settings/sr_shortcut_key.h"

#include <gtest/gtest.h>
// Xlib defines macros (None, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using platform::KeyGrabProbe;

// Another X client: a connection of its own that holds grabs.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    bool connected() const { return display_ != nullptr; }
    void grab(unsigned keycode, unsigned modifiers) {
        XGrabKey(display_, static_cast<int>(keycode), modifiers, DefaultRootWindow(display_), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }
    void ungrab(unsigned keycode, unsigned modifiers) {
        XUngrabKey(display_, static_cast<int>(keycode), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }
    Display* display() const { return display_; }

private:
    Display* display_;
};

constexpr std::uint16_t kVirtualK = 0x28;
constexpr std::uint64_t kCommandShift = 0x120000;

// The table agrees with the X server's own keymap where it names keys.
TEST(KeyGrabProbeTest, TableMatchesTheServersKeymap) {
    OtherClient client;
    ASSERT_TRUE(client.connected());
    struct Row {
        KeySym keysym;
        int virtualKeyCode;
    };
    const Row rows[] = {{XK_a, 0x00}, {XK_c, 0x08}, {XK_k, 0x28}, {XK_1, 0x12}, {XK_space, 0x31},
                        {XK_Return, 0x24}, {XK_Escape, 0x35}, {XK_F1, 0x7A}, {XK_Left, 0x7B}};
    for (const Row& row : rows) {
        SCOPED_TRACE(XKeysymToString(row.keysym));
        EXPECT_EQ(XKeysymToKeycode(client.display(), row.keysym), platform::xKeycodeForVirtualKeyCode(row.virtualKeyCode));
    }
}

TEST(KeyGrabProbeTest, GrabbedByAnotherClientIsTakenAndFreeIsFree) {
    OtherClient client;
    ASSERT_TRUE(client.connected());
    const unsigned keycode = *platform::xKeycodeForVirtualKeyCode(kVirtualK);
    const unsigned mask = platform::xModifiersForModifierFlags(kCommandShift);

    EXPECT_EQ(platform::probeKeyGrab(keycode, mask), KeyGrabProbe::Free);
    EXPECT_FALSE(SRShortcutKey::isUsedBySystem(kVirtualK, kCommandShift));

    client.grab(keycode, mask);
    EXPECT_EQ(platform::probeKeyGrab(keycode, mask), KeyGrabProbe::Taken);
    EXPECT_TRUE(SRShortcutKey::isUsedBySystem(kVirtualK, kCommandShift));
    // Other modifiers on the same key are still free.
    EXPECT_FALSE(SRShortcutKey::isUsedBySystem(kVirtualK, platform::kModifierFlagCommand));

    // The probe released what it took: a free combination can still be
    // grabbed by someone else afterwards.
    OtherClient third;
    const unsigned alt = platform::xModifiersForModifierFlags(platform::kModifierFlagOption);
    EXPECT_EQ(platform::probeKeyGrab(keycode, alt), KeyGrabProbe::Free);
    third.grab(keycode, alt);
    EXPECT_EQ(platform::probeKeyGrab(keycode, alt), KeyGrabProbe::Taken);

    client.ungrab(keycode, mask);
    EXPECT_FALSE(SRShortcutKey::isUsedBySystem(kVirtualK, kCommandShift));
}

// A grab held only with Num Lock on still collides: users type with it on.
TEST(KeyGrabProbeTest, GrabOfALockVariantCounts) {
    OtherClient client;
    ASSERT_TRUE(client.connected());
    const unsigned keycode = *platform::xKeycodeForVirtualKeyCode(0x0E);  // E
    client.grab(keycode, ControlMask | Mod2Mask);
    EXPECT_EQ(platform::probeKeyGrab(keycode, ControlMask), KeyGrabProbe::Taken);
}

// Our own clipboard helper holds the stored shortcut while it is enabled;
// recording that same shortcut again must not count as a collision.
TEST(KeyGrabProbeTest, OwnHelpersGrabOfTheStoredShortcutCountsAsFree) {
    OtherClient helper;
    ASSERT_TRUE(helper.connected());
    const unsigned keycode = *platform::xKeycodeForVirtualKeyCode(kVirtualK);
    helper.grab(keycode, platform::xModifiersForModifierFlags(kCommandShift));
    SharedSettings::setCustomShortcutKey({kVirtualK, kCommandShift, "k", "K"});

    writeSetting(*platform::openSharedSuite(), kCustomShortcutEnabled, false);
    EXPECT_TRUE(SRShortcutKey::isUsedBySystem(kVirtualK, kCommandShift));
    writeSetting(*platform::openSharedSuite(), kCustomShortcutEnabled, true);
    EXPECT_FALSE(SRShortcutKey::isUsedBySystem(kVirtualK, kCommandShift));
    // Only that combination: the same key with Command alone is another one.
    helper.grab(keycode, ControlMask);
    EXPECT_TRUE(SRShortcutKey::isUsedBySystem(kVirtualK, platform::kModifierFlagCommand));
}

}  // namespace
