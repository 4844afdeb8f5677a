#pragma once
#include "platform/settings_store.h"

#include <QtGlobal>

// Every setting is declared once here, with its key, the value that applies
// when the key is absent, and the range writers keep.
struct BoolSetting {
    const char* key;
    bool whenAbsent;
};

struct IntegerSetting {
    const char* key;
    qint64 whenAbsent;
    qint64 minimum;
    qint64 maximum;
};

// The main application's standard store: editor settings.
inline constexpr BoolSetting kWordWrapEnabled{"wordWrapEnabled", false};
inline constexpr IntegerSetting kEditorFontSize{"editorFontSize", 13, 8, 100};
inline constexpr BoolSetting kUseTabsEnabled{"useTabsEnabled", false};
inline constexpr IntegerSetting kTabWidth{"tabWidth", 2, 2, 8};

// The suite shared with the clipboard helper: capture settings.
inline constexpr BoolSetting kSystemClipboardEnabled{"systemClipboardEnabled", true};
inline constexpr BoolSetting kCustomShortcutEnabled{"customShortcutEnabled", false};
inline constexpr BoolSetting kCustomShortcutDouble{"customShortcutDouble", false};
inline constexpr const char* kCustomShortcutKey = "customShortcutKey";  // data: JSON of SRShortcutKey
inline constexpr const char* kClipboardAppVersion = "clipboardAppVersion";  // string, written by the helper

// The stored value when the key is present (converted by the store), the
// declared default when it is absent or the store cannot be opened. A
// stored integer is taken unchanged; a value of the wrong type (no Boolean,
// no integer) reads as absent, so the default applies.
bool readSetting(const platform::UserDefaults& store, const BoolSetting& setting);
qint64 readSetting(const platform::UserDefaults& store, const IntegerSetting& setting);

qint64 clampSetting(const IntegerSetting& setting, qint64 value);
void writeSetting(platform::UserDefaults& store, const BoolSetting& setting, bool value);
// Clamps into the declared range before writing.
void writeSetting(platform::UserDefaults& store, const IntegerSetting& setting, qint64 value);
