/*
 * Reads and writes declared settings in the store the caller passes. Reading falls back to the
 * declared default without storing it; the range is applied to integers on writing only.
 */
#include "settings/setting_declarations.h"

#include <algorithm>

bool readSetting(const platform::UserDefaults& store, const BoolSetting& setting) {
    const QString key = QString::fromUtf8(setting.key);
    if (!store.isOpen()) return setting.whenAbsent;
    return store.boolValueForKey(key).value_or(setting.whenAbsent);
}

qint64 readSetting(const platform::UserDefaults& store, const IntegerSetting& setting) {
    const QString key = QString::fromUtf8(setting.key);
    if (!store.isOpen() || !store.hasKey(key)) return setting.whenAbsent;
    // A stored value is not clamped: an editorFontSize of 200 already in the store reads as 200,
    // while writing 200 stores 100.
    return store.integerForKey(key).value_or(setting.whenAbsent);
}

qint64 clampSetting(const IntegerSetting& setting, qint64 value) {
    // std::clamp needs minimum to be no greater than maximum, so each declaration has to keep that
    // order.
    return std::clamp(value, setting.minimum, setting.maximum);
}

void writeSetting(platform::UserDefaults& store, const BoolSetting& setting, bool value) {
    store.setBool(QString::fromUtf8(setting.key), value);
}

void writeSetting(platform::UserDefaults& store, const IntegerSetting& setting, qint64 value) {
    store.setInteger(QString::fromUtf8(setting.key), clampSetting(setting, value));
}
