/*
 * Checks the conversions between virtual key codes and X keycodes, and from modifier flags to X
 * masks and back, with a one-way conversion to Carbon masks. Tables of expected pairs pin the
 * values, and a sweep over the code range then looks for clashes those rows could miss. The tests
 * share no state and may run in any order.
 */
#include "platform/keymap.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace platform;

TEST(KeymapTest, VirtualKeyCodesToXKeycodesAndBack) {
    struct Row {
        const char* key;
        int virtualKeyCode;
        unsigned xKeycode;  // evdev + 8, as the X server's evdev keymap numbers keys
    };
    // A worked row: "A" has evdev code 30, so its X keycode is 30 + 8 = 38.
    const Row rows[] = {
        {"A", 0x00, 38},      {"C", 0x08, 54},      {"Q", 0x0C, 24},        {"Z", 0x06, 52},
        {"M", 0x2E, 58},      {"1", 0x12, 10},      {"5", 0x17, 14},        {"6", 0x16, 15},
        {"0", 0x1D, 19},      {"minus", 0x1B, 20},  {"equal", 0x18, 21},    {"[", 0x21, 34},
        {"]", 0x1E, 35},      {";", 0x29, 47},      {"'", 0x27, 48},        {"`", 0x32, 49},
        {"\\", 0x2A, 51},     {",", 0x2B, 59},      {".", 0x2F, 60},        {"/", 0x2C, 61},
        {"Return", 0x24, 36}, {"Tab", 0x30, 23},    {"Space", 0x31, 65},    {"Delete", 0x33, 22},
        {"Escape", 0x35, 9},  {"F1", 0x7A, 67},     {"F2", 0x78, 68},       {"F3", 0x63, 69},
        {"F4", 0x76, 70},     {"F5", 0x60, 71},     {"F10", 0x6D, 76},      {"F11", 0x67, 95},
        {"F12", 0x6F, 96},    {"F13", 0x69, 191},   {"F20", 0x5A, 198},     {"Left", 0x7B, 113},
        {"Right", 0x7C, 114}, {"Down", 0x7D, 116},  {"Up", 0x7E, 111},      {"Home", 0x73, 110},
        {"End", 0x77, 115},   {"PageUp", 0x74, 112}, {"ForwardDelete", 0x75, 119},
        {"KeypadEnter", 0x4C, 104}, {"Keypad0", 0x52, 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The result is an optional compared with a plain number, so a key without a mapping fails
        // here instead of being dereferenced.
        EXPECT_EQ(xKeycodeForVirtualKeyCode(row.virtualKeyCode), row.xKeycode);
        EXPECT_EQ(virtualKeyCodeForXKeycode(row.xKeycode), row.virtualKeyCode);
    }
}

TEST(KeymapTest, TableIsOneToOneAndModifierKeysAreNotShortcutKeys) {
    std::set<unsigned> seen;
    for (int code = 0; code < 0x80; ++code) {
        if (auto keycode = xKeycodeForVirtualKeyCode(code)) {
            EXPECT_TRUE(seen.insert(*keycode).second) << "two keys share X keycode " << *keycode;
            EXPECT_EQ(virtualKeyCodeForXKeycode(*keycode), code);
        }
    }
    // Codes without a key are skipped above, so an empty table would pass the loop unnoticed; this
    // floor on the count prevents that.
    EXPECT_GE(seen.size(), 100u);
    for (int modifierKey : {0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F}) {
        EXPECT_EQ(xKeycodeForVirtualKeyCode(modifierKey), std::nullopt) << modifierKey;
    }
    // Values outside the table, on either side, must give an empty result, as must keycodes that
    // no key maps to.
    EXPECT_EQ(xKeycodeForVirtualKeyCode(-1), std::nullopt);
    EXPECT_EQ(xKeycodeForVirtualKeyCode(0xFFFF), std::nullopt);
    EXPECT_EQ(virtualKeyCodeForXKeycode(0), std::nullopt);
    EXPECT_EQ(virtualKeyCodeForXKeycode(255), std::nullopt);
}

TEST(KeymapTest, ModifierFlagsToXMasksAndCarbonMasks) {
    struct Row {
        const char* name;
        std::uint64_t flags;
        unsigned xMask;
        std::uint32_t carbon;
    };
    // The last row is the sum of the four single ones: X 0x4 + 0x1 + 0x8 + 0x40 = 0x4D, Carbon
    // 0x100 + 0x200 + 0x800 + 0x1000 = 0x1B00.
    const Row rows[] = {
        {"none", 0, 0, 0},
        {"Command is Control", kModifierFlagCommand, 0x4, 0x100},
        {"Shift", kModifierFlagShift, 0x1, 0x200},
        {"Option is Alt", kModifierFlagOption, 0x8, 0x800},
        {"Control is Super", kModifierFlagControl, 0x40, 0x1000},
        {"the default Command-Shift", 0x120000, 0x5, 0x300},
        {"all four", 0x1E0000, 0x4D, 0x1B00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xModifiersForModifierFlags(row.flags), row.xMask);
        // The way back is exact only because the rows hold just these four modifiers; an ignored
        // bit would be lost.
        EXPECT_EQ(modifierFlagsForXModifiers(row.xMask), row.flags);
        EXPECT_EQ(carbonFlags(row.flags), row.carbon);
    }
    // Caps Lock, Num Lock (Mod2), the keypad and function bits and device
    // bits never take part.
    const std::uint64_t ignored = kModifierFlagCapsLock | kModifierFlagNumericPad | kModifierFlagFunction | 0x1 | 0x8;
    EXPECT_EQ(xModifiersForModifierFlags(ignored | kModifierFlagShift), 0x1u);
    EXPECT_EQ(carbonFlags(ignored), 0u);
    // Caps Lock (0x2) and Mod2 (0x10) drop out and Control (0x4) remains, which comes back as
    // Command.
    EXPECT_EQ(modifierFlagsForXModifiers(0x2 | 0x10 | 0x4), kModifierFlagCommand);
}

}  // namespace
