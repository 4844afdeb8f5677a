#pragma once
#include <cstdint>
#include <optional>

namespace platform {

// Shortcuts are stored as virtual key codes (physical key positions of the
// ANSI layout: 0 is A, 8 is C, 0x31 Space) and modifier-flag bits; these
// functions translate them for the X server and back. The X keycode of a
// key is its evdev code + 8, so the translation does not depend on the
// keyboard layout.
inline constexpr std::uint64_t kModifierFlagCapsLock = 0x10000;
inline constexpr std::uint64_t kModifierFlagShift = 0x20000;
inline constexpr std::uint64_t kModifierFlagControl = 0x40000;
inline constexpr std::uint64_t kModifierFlagOption = 0x80000;
inline constexpr std::uint64_t kModifierFlagCommand = 0x100000;
inline constexpr std::uint64_t kModifierFlagNumericPad = 0x200000;
inline constexpr std::uint64_t kModifierFlagFunction = 0x800000;

// Letters, digits, punctuation, Return, Tab, Space, Delete (Backspace),
// Escape, the function keys F1-F20, arrows, Home, End, Page Up/Down,
// Forward Delete, Help (Insert) and the keypad. Nothing for other codes.
std::optional<unsigned> xKeycodeForVirtualKeyCode(int virtualKeyCode);
std::optional<int> virtualKeyCodeForXKeycode(unsigned xKeycode);

// Command -> Control, Control -> Super (Mod4), Option -> Alt (Mod1),
// Shift -> Shift. Caps Lock, Num Lock and the other bits take no part.
unsigned xModifiersForModifierFlags(std::uint64_t modifierFlags);
std::uint64_t modifierFlagsForXModifiers(unsigned xModifiers);

// Whether an X key state holds a level modifier (AltGr, that is
// ISO_Level3_Shift, or a group switch): no stored shortcut can say it, so a
// combination typed with one would be stored, and grabbed, without it.
bool xStateHoldsLevelModifier(unsigned xState);

// The same four modifiers as a Carbon mask: Command 0x100, Shift 0x200,
// Option 0x800, Control 0x1000.
std::uint32_t carbonFlags(std::uint64_t modifierFlags);

}  // namespace platform
