/*
 * Decides whether a key combination is already held as a global shortcut. The free isUsedBySystem
 * asks a source for entries and looks for an enabled one with the same key code and Carbon mask;
 * the X11 source makes its answer from a trial grab, echoing the combination asked about. Both
 * sides derive the mask with platform::carbonFlags, so a taken combination matches its own entry.
 */
#include "settings/system_shortcuts.h"

#include "settings/shared_settings.h"
#include "platform/key_grab_probe.h"
#include "platform/keymap.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

// A number that converts to an unsigned integer exactly.
std::optional<quint64> exactUnsigned(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong: {
            const qint64 number = value.toLongLong();
            if (number < 0) return std::nullopt;
            return static_cast<quint64>(number);
        }
        case QMetaType::UInt:
        case QMetaType::ULongLong: return value.toULongLong();
        case QMetaType::Double: {
            const double number = value.toDouble();
            // Written as a negated range so that NaN is refused too, and checked before the cast,
            // which is undefined from 2^64 up. The cast back catches fractions: 8.5 becomes 8 and
            // differs.
            if (!(number >= 0 && number < 18446744073709551616.0) || number != static_cast<double>(static_cast<quint64>(number))) {
                return std::nullopt;
            }
            return static_cast<quint64>(number);
        }
        default: return std::nullopt;
    }
}

// The combination the X server sees, to compare with our own helper's.
bool sameXCombination(const SRShortcutKey& a, std::uint16_t keyCode, std::uint64_t modifierFlags) {
    // Compares after translation, so two sets of flags that the X server sees alike count as one.
    // The caller has already ruled out a keyCode with no X keycode, so two absent keycodes cannot
    // compare equal here.
    return platform::xKeycodeForVirtualKeyCode(a.keyCode) == platform::xKeycodeForVirtualKeyCode(keyCode) &&
           platform::xModifiersForModifierFlags(a.modifierFlags) ==
               platform::xModifiersForModifierFlags(modifierFlags);
}

}  // namespace

QVariant X11SystemShortcutSource::copySymbolicHotKeys(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    const std::optional<unsigned> xKeycode = platform::xKeycodeForVirtualKeyCode(keyCode);
    if (!xKeycode) return QVariantList();  // a key the X server cannot grab is held by nobody
    // Must come before the probe, which would find the helper's own grab and report the user's
    // current shortcut as taken.
    if (SharedSettings::customShortcutEnabled() &&
        sameXCombination(SharedSettings::customShortcutKey(), keyCode, modifierFlags)) {
        return QVariantList();
    }
    switch (platform::probeKeyGrab(*xKeycode, platform::xModifiersForModifierFlags(modifierFlags))) {
        // Not a list, so isUsedBySystem answers false, as it does for the empty list of a free
        // combination.
        case platform::KeyGrabProbe::NoDisplay: return QVariant();
        case platform::KeyGrabProbe::Free: return QVariantList();
        case platform::KeyGrabProbe::Taken: break;
    }
    const QVariantMap entry{
        {QStringLiteral("kHISymbolicHotKeyCode"), static_cast<qulonglong>(keyCode)},
        {QStringLiteral("kHISymbolicHotKeyModifiers"), static_cast<qulonglong>(platform::carbonFlags(modifierFlags))},
        {QStringLiteral("kHISymbolicHotKeyEnabled"), true},
    };
    return QVariantList{entry};
}

bool isUsedBySystem(SystemShortcutSource& source, std::uint16_t keyCode, std::uint64_t modifierFlags) {
    const QVariant list = source.copySymbolicHotKeys(keyCode, modifierFlags);
    if (list.typeId() != QMetaType::QVariantList) return false;
    const QVariantList entries = list.toList();
    const quint32 carbon = platform::carbonFlags(modifierFlags);
    // A separate pass, so one item of another type rejects the list even when an earlier entry
    // would match.
    for (const QVariant& item : entries) {
        if (item.typeId() != QMetaType::QVariantMap) return false;  // not a list of maps
    }
    for (const QVariant& item : entries) {
        const QVariantMap entry = item.toMap();
        const std::optional<quint64> code = exactUnsigned(entry.value(QStringLiteral("kHISymbolicHotKeyCode")));
        if (!code) continue;
        const std::optional<quint64> modifiers =
            exactUnsigned(entry.value(QStringLiteral("kHISymbolicHotKeyModifiers")));
        if (!modifiers || *modifiers > 0xFFFFFFFFu) continue;
        const QVariant enabled = entry.value(QStringLiteral("kHISymbolicHotKeyEnabled"));
        if (enabled.typeId() != QMetaType::Bool) continue;
        if (enabled.toBool() && *code == keyCode && *modifiers == carbon) return true;
    }
    return false;
}
