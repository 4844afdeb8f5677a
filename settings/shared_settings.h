#pragma once
#include "settings/sr_shortcut_key.h"

#include <QString>
#include <optional>

// The capture settings and the helper's version in the suite shared with the
// clipboard helper. Every call opens the suite afresh and keeps nothing, so
// it sees what the other program wrote last. A suite that cannot be opened,
// or an absent key, gives the key's default; a value that is there but
// unusable also gives the default, with one WARNING line per process.
namespace SharedSettings {

// The running clipboard helper's version; nothing when absent or not a string.
std::optional<QString> clipboardAppVersion();
bool systemClipboardEnabled();   // true when absent
bool customShortcutEnabled();    // false when absent
bool customShortcutDouble();     // false when absent
// The stored Boolean under key, false when absent.
bool boolValue(const QString& key);
// The stored shortcut; the default when absent, not data, or not a valid record.
SRShortcutKey customShortcutKey();
// Stores the shortcut's JSON as data; does nothing when the suite cannot be opened.
void setCustomShortcutKey(const SRShortcutKey& key);

}  // namespace SharedSettings
