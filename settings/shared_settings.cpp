/*
 * Reads and writes the settings in the suite shared with the clipboard helper. Each function asks
 * openSharedSuite() for the suite and keeps no value between calls. Booleans go through
 * readSetting(), and the shortcut is stored as JSON data.
 */
#include "settings/shared_settings.h"

#include "settings/setting_declarations.h"
#include "platform/shared_suite.h"

namespace SharedSettings {

std::optional<QString> clipboardAppVersion() {
    auto suite = platform::openSharedSuite();
    const QString key = QLatin1String(kClipboardAppVersion);
    if (!suite->isOpen() || !suite->hasKey(key)) return std::nullopt;
    return suite->stringForKey(key);
}

bool systemClipboardEnabled() { return readSetting(*platform::openSharedSuite(), kSystemClipboardEnabled); }

bool customShortcutEnabled() { return readSetting(*platform::openSharedSuite(), kCustomShortcutEnabled); }

bool customShortcutDouble() { return readSetting(*platform::openSharedSuite(), kCustomShortcutDouble); }

bool boolValue(const QString& key) {
    // BoolSetting holds a bare pointer, so these bytes have to outlive the read. A key that is
    // absent reads as false.
    const QByteArray name = key.toUtf8();
    return readSetting(*platform::openSharedSuite(), BoolSetting{name.constData(), false});
}

SRShortcutKey customShortcutKey() {
    auto suite = platform::openSharedSuite();
    // A closed suite, an absent key and undecodable data all give the default shortcut, so callers
    // cannot tell them apart.
    if (!suite->isOpen()) return SRShortcutKey::defaultShortcut();
    const std::optional<QByteArray> data = suite->dataForKey(QLatin1String(kCustomShortcutKey));
    if (!data) return SRShortcutKey::defaultShortcut();
    // Data that does not decode gives the default, silently.
    if (std::optional<SRShortcutKey> key = SRShortcutKey::fromJson(*data)) return *key;
    return SRShortcutKey::defaultShortcut();
}

void setCustomShortcutKey(const SRShortcutKey& key) {
    auto suite = platform::openSharedSuite();
    if (!suite->isOpen()) return;
    const std::optional<QByteArray> json = key.toJson();
    // A key that does not encode leaves the stored one in place, and the caller is not told.
    if (!json) return;
    suite->setData(QLatin1String(kCustomShortcutKey), *json);
}

}  // namespace SharedSettings
