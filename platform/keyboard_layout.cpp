#include "platform/keyboard_layout.h"

#include "platform/keymap.h"
#include "platform/x11_connection.h"
// After Qt: Xlib defines macros (Bool, Status) that clash with its headers.
#include "platform/keyboard_layout_x11.h"

#include <X11/XKBlib.h>
#include <bitset>

namespace platform {
namespace {

// Latin-1 keysyms equal their code point; others carry it as 0x01000000 | cp.
char32_t unicodeForKeysym(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<char32_t>(keysym);
    }
    if ((keysym & 0xFF000000UL) == 0x01000000UL) return static_cast<char32_t>(keysym & 0x00FFFFFFUL);
    return 0;
}

struct KeycodeRange {
    int min = 0;
    int max = 0;
};

KeycodeRange keycodeRange(Display* display) {
    KeycodeRange range;
    XDisplayKeycodes(display, &range.min, &range.max);
    return range;
}

char32_t characterInGroup(Display* display, unsigned keycode, int group) {
    return unicodeForKeysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), group, 0));
}

bool typesAsciiLetters(Display* display, int group, KeycodeRange range) {
    std::bitset<26> letters;
    for (int keycode = range.min; keycode <= range.max; ++keycode) {
        const char32_t c = characterInGroup(display, static_cast<unsigned>(keycode), group);
        if (c >= U'a' && c <= U'z') letters.set(c - U'a');
    }
    return letters.all();
}

class X11KeyboardLayout final : public KeyboardLayout {
public:
    explicit X11KeyboardLayout(X11Connection& connection) : connection_(connection) {}
    ~X11KeyboardLayout() override {
        if (listenerId_) connection_.removeListener(listenerId_);
    }

    void watchChanges(std::function<void()> changed) override {
        changed_ = std::move(changed);
        if (listenerId_) return;
        Display* display = connection_.display();
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &xkbEventBase_, &error, &major, &minor)) return;
        // A new keymap (setxkbmap), changed keys, or another group chosen.
        constexpr unsigned long kMapMasks = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, kMapMasks, kMapMasks);
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        XFlush(display);
        listenerId_ = connection_.addListener([this](XEvent& event) { onEvent(event); });
    }

    QString characterForKeycode(unsigned keycode) const override {
        Display* display = connection_.display();
        const KeycodeRange range = keycodeRange(display);
        if (static_cast<int>(keycode) < range.min || static_cast<int>(keycode) > range.max) return {};
        const std::optional<int> group = asciiCapableGroup(display);
        if (!group) return {};
        char32_t character = characterInGroup(display, keycode, *group);
        if (character == 0) return {};
        return QString::fromUcs4(&character, 1);
    }

private:
    void onEvent(XEvent& event) {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == xkbEventBase_) {
            auto& xkb = reinterpret_cast<XkbEvent&>(event);
            // Xlib's copy of the keymap, which the characters are read from:
            // selected here, these events no longer renew it by themselves
            // (a new keyboard is read again whole).
            if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify)
                XkbRefreshKeyboardMapping(&xkb.map);
            if (xkb.any.xkb_type != XkbMapNotify && xkb.any.xkb_type != XkbNewKeyboardNotify &&
                xkb.any.xkb_type != XkbStateNotify)
                return;
        } else {
            return;
        }
        if (changed_) changed_();
    }

    X11Connection& connection_;
    std::function<void()> changed_;
    int listenerId_ = 0;
    int xkbEventBase_ = -1;
};

// Control alone, as the copy keystroke holds it.
bool holdsCopyModifiers(std::uint64_t modifierFlags) {
    constexpr std::uint64_t kHeld =
        kModifierFlagCommand | kModifierFlagControl | kModifierFlagOption | kModifierFlagShift;
    return (modifierFlags & kHeld) == kModifierFlagCommand;
}

// The key that types "c" on a US layout.
constexpr int kVirtualKeyCodeC = 8;

}  // namespace

int activeGroup(Display* display) {
    XkbStateRec state{};
    return XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
}

std::optional<int> asciiCapableGroup(Display* display) {
    const KeycodeRange range = keycodeRange(display);
    const int active = activeGroup(display);
    if (typesAsciiLetters(display, active, range)) return active;
    // A group the keyboard does not have gives no symbols, so no letters.
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        if (group != active && typesAsciiLetters(display, group, range)) return group;
    }
    return std::nullopt;
}

std::unique_ptr<KeyboardLayout> makeX11KeyboardLayout(X11Connection& connection) {
    return std::make_unique<X11KeyboardLayout>(connection);
}

std::optional<int> copyKeyVirtualKeyCode(const KeyboardLayout& layout) {
    for (int keyCode = 0; keyCode <= 127; ++keyCode) {
        const auto keycode = xKeycodeForVirtualKeyCode(keyCode);
        if (keycode && layout.characterForKeycode(*keycode) == QLatin1String("c")) return keyCode;
    }
    return std::nullopt;
}

bool isCopyKeystroke(int virtualKeyCode, std::uint64_t modifierFlags, const KeyboardLayout& layout) {
    return holdsCopyModifiers(modifierFlags) && copyKeyVirtualKeyCode(layout) == virtualKeyCode;
}

bool isCopyKeystrokeInAnyLayout(int virtualKeyCode, std::uint64_t modifierFlags) {
    if (!holdsCopyModifiers(modifierFlags)) return false;
    // Where the key codes themselves type "c" (the US layout): a layout
    // switched to later with setxkbmap is not among the groups below.
    if (virtualKeyCode == kVirtualKeyCodeC) return true;
    std::string why;
    auto connection = X11Connection::open(&why);
    if (!connection) return false;
    Display* display = connection->display();
    const KeycodeRange range = keycodeRange(display);
    const auto keycode = xKeycodeForVirtualKeyCode(virtualKeyCode);
    if (!keycode) return false;
    // A group the keyboard does not have gives no symbols, so no letters.
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        if (typesAsciiLetters(display, group, range) && characterInGroup(display, *keycode, group) == U'c') return true;
    }
    return false;
}

}  // namespace platform
