/*
 * Carries settings between their stores, the preferences and the editor. A change callback writes
 * to the store first and then runs applySettings(), which reads everything again and hands it on,
 * so the display follows what was stored and not what was asked for. Capture settings live in the
 * shared suite and are also announced by a notification; editor settings live in the standard
 * defaults, and the login item's state is asked of the system.
 */
#include "app/shell/app_delegate.h"

#include "platform/notifications.h"
#include "platform/settings_store.h"
#include "platform/shared_suite.h"
#include "settings/login_item.h"
#include "settings/setting_declarations.h"
#include "settings/shared_settings.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kScintillaWrapNone = 0;
constexpr int kScintillaWrapWhitespace = 3;

// The editor takes a 32-bit size; a stored value beyond it (written by
// other means) is cut to the nearest one it can take.
int toInt32(qint64 value) {
    // For example, 3000000000 becomes 2147483647, where a plain cast would give a negative size.
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void AppDelegate::applySettings() {
    Preferences& p = preferences_;
    p.systemClipboardEnabled = SharedSettings::systemClipboardEnabled();
    p.update();
    p.customShortcutEnabled = SharedSettings::customShortcutEnabled();
    p.update();
    p.customShortcutKey = SharedSettings::customShortcutKey();
    p.update();
    p.customShortcutDouble = SharedSettings::customShortcutDouble();
    p.update();
    p.wordWrap = readSetting(services_.defaults, kWordWrapEnabled);
    p.update();
    p.loginItemEnabled = isLoginItemEnabled(kLoginLauncherBundleIdentifier, services_.loginItems);
    p.update();
    p.fontSize = readSetting(services_.defaults, kEditorFontSize);
    p.update();
    p.tabWidth = readSetting(services_.defaults, kTabWidth);
    p.update();
    p.useTabs = readSetting(services_.defaults, kUseTabsEnabled);
    p.update();

    // The preferences are up to date by now; only the editor's part needs a window.
    if (!windowController_) return;
    windowController_->setWrapMode(readSetting(services_.defaults, kWordWrapEnabled) ? kScintillaWrapWhitespace
                                                                                     : kScintillaWrapNone);
    windowController_->setFontSize(toInt32(readSetting(services_.defaults, kEditorFontSize)));
    windowController_->setUseTabs(readSetting(services_.defaults, kUseTabsEnabled));
    windowController_->setTabWidth(toInt32(readSetting(services_.defaults, kTabWidth)));
}

void AppDelegate::writeSharedBool(const char* key, bool value) {
    // Opened afresh for every write, as the readers do; a suite that cannot
    // be opened keeps its old value.
    const auto suite = platform::openSharedSuite();
    if (suite->isOpen()) suite->setBool(QString::fromLatin1(key), value);
}

void AppDelegate::sharedSettingDidChange() {
    applySettings();
    services_.notifications.post(platform::kPreferencesChangedNotification, QStringLiteral("test"));
}

void AppDelegate::wirePreferences() {
    applySettings();
    // A capture setting goes to the suite and is announced to the clipboard
    // helper; an editor setting goes to the standard store.
    const auto shared = [this](const BoolSetting& setting) {
        // The callback keeps a reference to the setting, not a copy, so only declarations that
        // outlive the preferences may be passed in. A local one would dangle as soon as
        // wirePreferences() returns.
        return [this, &setting](bool value) {
            writeSharedBool(setting.key, value);
            sharedSettingDidChange();
        };
    };
    const auto standard = [this](const auto& setting) {
        // The value's type is left open so that one builder serves both the switches and the
        // whole-number settings.
        return [this, &setting](auto value) {
            writeSetting(services_.defaults, setting, value);
            applySettings();
        };
    };
    Preferences& p = preferences_;
    p.onChangeSystemClipboardEnabled = shared(kSystemClipboardEnabled);
    p.update();
    p.onChangeCustomShortcutEnabled = shared(kCustomShortcutEnabled);
    p.update();
    p.onChangeCustomShortcutKey = [this](const SRShortcutKey& key) {
        SharedSettings::setCustomShortcutKey(key);
        sharedSettingDidChange();
    };
    p.update();
    p.onChangeCustomShortcutDouble = shared(kCustomShortcutDouble);
    p.update();
    p.onChangeWordWrap = standard(kWordWrapEnabled);
    p.update();
    // The state is read back after the request, so the switch shows what the system reports,
    // whether or not the change took effect.
    p.onChangeLoginItemEnabled = [this](bool value) {
        setLoginItemEnabled(value, services_.loginItems);
        applySettings();
    };
    p.update();
    p.onChangeFontSize = standard(kEditorFontSize);  // clamped by the write
    p.update();
    p.onChangeUseTabs = standard(kUseTabsEnabled);
    p.update();
    p.onChangeTabWidth = standard(kTabWidth);
    p.update();
}

void AppDelegate::storeFontSize(qint64 size) {
    writeSetting(services_.defaults, kEditorFontSize, size);
    applySettings();
}

void AppDelegate::zoomIn() {
    const qint64 current = readSetting(services_.defaults, kEditorFontSize);
    // On overflow the builtin still stores the wrapped result in next, which is why next is put
    // back to current. At the largest value the size therefore stays put, while 14 simply becomes
    // 15; the setting's own limits are applied by the write.
    qint64 next = current;
    if (__builtin_add_overflow(current, 1, &next)) next = current;
    storeFontSize(next);
}

void AppDelegate::zoomOut() {
    const qint64 current = readSetting(services_.defaults, kEditorFontSize);
    qint64 next = current;
    // The same guard at the lower end: the smallest value stays as it is instead of wrapping to a
    // huge one.
    if (__builtin_sub_overflow(current, 1, &next)) next = current;
    storeFontSize(next);
}

// Stores the default as an explicit value; the entry is not removed.
void AppDelegate::zoomDefaultSize() { storeFontSize(kEditorFontSize.whenAbsent); }
