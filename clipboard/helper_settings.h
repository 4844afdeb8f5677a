#pragma once
#include "settings/sr_shortcut_key.h"

#include <QString>
#include <array>
#include <optional>

namespace clipboard {

// The four capture settings in the suite shared with the main application,
// and the helper's published version. Every access opens the suite afresh;
// an absent key, or a suite that cannot be opened, gives the default.
namespace HelperSettings {

bool boolValue(const QString& key);
bool systemClipboardEnabled();  // default true
bool customShortcutEnabled();   // default false
bool customShortcutDouble();    // default false
// The stored record, or defaultShortcut when it is absent or not valid.
SRShortcutKey customShortcutKey();
// Key code 8 (C), Command and Shift, "c", "C".
const SRShortcutKey& defaultShortcut();
// Does nothing when the suite cannot be opened.
void setClipboardAppVersion(const QString& version);

inline constexpr std::array<const char*, 4> observedKeys = {
    "systemClipboardEnabled", "customShortcutEnabled", "customShortcutKey", "customShortcutDouble"};

bool suiteOpens();
QString suitePath();

}  // namespace HelperSettings

// The bundle's CFBundleVersion when it is a string.
std::optional<QString> bundleVersion(const QString& bundlePath);

}  // namespace clipboard
