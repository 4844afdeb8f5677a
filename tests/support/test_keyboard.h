#pragma once
// The user's hands under Xvfb: key events as the keyboard sends them,
// through XTEST, by keycode so that the layout does not matter. Include
// after Qt's headers (Xlib's macros clash with them).
#include <QProcess>
#include <QTest>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

inline constexpr unsigned kKeycodeA = 38;
inline constexpr unsigned kKeycodeC = 54;  // evdev KEY_C + 8 on the default Xvfb keymap

class TestKeyboard {
public:
    TestKeyboard() : display_(XOpenDisplay(nullptr)) {}
    ~TestKeyboard() { XCloseDisplay(display_); }
    TestKeyboard(const TestKeyboard&) = delete;
    TestKeyboard& operator=(const TestKeyboard&) = delete;

    void key(unsigned keycode, bool down) {
        XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
        XSync(display_, False);  // processed before another connection looks at the keys
    }
    void controlShift(bool down) {
        key(37, down);  // Control_L
        key(50, down);  // Shift_L
    }
    // Control+Shift+C, the default shortcut, with C held for holdMs.
    void pressShortcut(int holdMs = 0) {
        controlShift(true);
        key(kKeycodeC, true);
        QTest::qWait(holdMs);
        key(kKeycodeC, false);
        controlShift(false);
    }
    bool serverAutorepeats() {
        XKeyboardState state{};
        XGetKeyboardControl(display_, &state);
        return state.global_auto_repeat == AutoRepeatModeOn;
    }

private:
    Display* display_;
};

// The keyboard's layouts for one test (setxkbmap), with `group` active; the
// US layout comes back at the end.
class ScopedLayouts {
public:
    explicit ScopedLayouts(const QString& layouts, int group = 0) {
        ok_ = QProcess::execute("setxkbmap", {"-layout", layouts}) == 0;
        Display* display = XOpenDisplay(nullptr);
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group));
        XSync(display, False);
        XCloseDisplay(display);
    }
    ~ScopedLayouts() { QProcess::execute("setxkbmap", {"-layout", "us"}); }
    ScopedLayouts(const ScopedLayouts&) = delete;
    ScopedLayouts& operator=(const ScopedLayouts&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

}  // namespace testsupport
