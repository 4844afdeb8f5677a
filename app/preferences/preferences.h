#pragma once
#include "settings/sr_shortcut_key.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class PreferencesView;
class PreferencesWindow;

// Holds the values the preferences window shows and, beside each, the
// callback that takes a user's change back to the owner. Values flow one
// way: the owner writes a value and calls update(); an edit in the view only
// reaches the owner's callback and changes nothing here.
class Preferences {
public:
    Preferences();
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Made on first use and kept; closing the window only hides it.
    PreferencesWindow& window();
    PreferencesView& view();

    bool wordWrap = false;
    std::function<void(bool)> onChangeWordWrap;
    bool loginItemEnabled = false;
    std::function<void(bool)> onChangeLoginItemEnabled;
    qint64 fontSize = 13;
    std::function<void(qint64)> onChangeFontSize;
    bool useTabs = false;
    std::function<void(bool)> onChangeUseTabs;
    qint64 tabWidth = 2;
    std::function<void(qint64)> onChangeTabWidth;
    bool systemClipboardEnabled = false;
    std::function<void(bool)> onChangeSystemClipboardEnabled;
    bool customShortcutEnabled = false;
    std::function<void(bool)> onChangeCustomShortcutEnabled;
    SRShortcutKey customShortcutKey = SRShortcutKey::defaultShortcut();
    std::function<void(const SRShortcutKey&)> onChangeCustomShortcutKey;
    bool customShortcutDouble = false;
    std::function<void(bool)> onChangeCustomShortcutDouble;

    // Pushes every value (only those that differ) and every callback into
    // the view, creating it if need be.
    void update();

    // What the number inputs' texts become: the font size handler and the
    // tab width handler. Empty or malformed text calls nothing; a number is
    // clamped into range and handed to the current callback.
    void fontSizeTextDidChange(const QString& text) const;
    void tabWidthTextDidChange(const QString& text) const;

private:
    // Declared in this order so that the view goes before the window that
    // may hold it.
    std::unique_ptr<PreferencesWindow> window_;
    std::unique_ptr<PreferencesView> view_;
};

// An optional sign, then one or more ASCII digits and nothing else, within
// the signed 64-bit range.
std::optional<qint64> parseDecimalInteger(const QString& text);
