#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What the shortcut recorder hands over: a key with its modifiers and the
// characters it typed, which the recorder may not know.
struct SRShortcut {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    std::optional<QString> characters;
    std::optional<QString> charactersIgnoringModifiers;
};

// The user's custom capture shortcut. keyCode is a virtual key code and
// modifierFlags the modifier-flag bits (Shift 0x20000, Command 0x100000);
// platform/keymap.h translates both for the X server. Stored in the shared
// suite as its JSON form, which the clipboard helper reads.
struct SRShortcutKey {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    QString characters;
    QString charactersIgnoringModifiers;

    bool operator==(const SRShortcutKey&) const = default;

    // Command-Shift-C: key code 8, flags 0x120000, "c", "C".
    static const SRShortcutKey& defaultShortcut();

    // Missing characters become empty strings.
    static SRShortcutKey fromShortcut(const SRShortcut& shortcut);

    // Compact JSON with the members keyCode, modifierFlags, characters and
    // charactersIgnoringModifiers. Nothing when modifierFlags is above 2^63-1,
    // which a JSON number here cannot hold exactly.
    std::optional<QByteArray> toJson() const;
    // All four members are required with their JSON types; keyCode must be an
    // integer from 0 to 65535 and modifierFlags an integer from 0 to 2^63-1;
    // other members are ignored. Nothing when the text fails any check;
    // *error then says why.
    static std::optional<SRShortcutKey> fromJson(const QByteArray& json, QString* error = nullptr);

    // SRShortcutKey(keyCode: 8, modifierFlags: 1179648, characters: "c", charactersIgnoringModifiers: "C")
    QString description() const;

    // True when another program already uses the key with these modifiers
    // as a global shortcut (see settings/system_shortcuts.h).
    static bool isUsedBySystem(std::uint16_t keyCode, std::uint64_t modifierFlags);
};
