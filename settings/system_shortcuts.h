#pragma once
#include <QVariant>
#include <cstdint>

// Where the global shortcuts held by other programs come from: a list of
// entries, each a map with "kHISymbolicHotKeyCode" (virtual key code),
// "kHISymbolicHotKeyModifiers" (Carbon mask) and "kHISymbolicHotKeyEnabled".
class SystemShortcutSource {
public:
    virtual ~SystemShortcutSource() = default;
    // The entries that matter for the combination asked about; an invalid
    // QVariant when no list can be had.
    virtual QVariant copySymbolicHotKeys(std::uint16_t keyCode, std::uint64_t modifierFlags) = 0;
};

// The X server: at most one entry, for the combination asked about, when
// another client holds a grab of it. The combination of the stored custom
// shortcut, which our own clipboard helper holds while it is enabled,
// counts as free. No X display: no list.
class X11SystemShortcutSource final : public SystemShortcutSource {
public:
    QVariant copySymbolicHotKeys(std::uint16_t keyCode, std::uint64_t modifierFlags) override;
};

// True when an enabled entry has the same key code and the Carbon mask of
// modifierFlags. Entries without a usable code, mask or enabled flag are
// skipped; no list, or one that is not a list of maps, means free.
bool isUsedBySystem(SystemShortcutSource& source, std::uint16_t keyCode, std::uint64_t modifierFlags);
