/*
 * Converts the custom shortcut between its struct, its stored JSON and a readable text, and asks
 * whether another program holds it. Reading is all or nothing: fromJson checks the members in turn
 * through two helpers, which report a refusal through fail, and it hands back a key only when all
 * four pass. Nothing is kept between calls except the one shared default shortcut.
 */
#include "settings/sr_shortcut_key.h"

#include "settings/system_shortcuts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace {

// Returns false in each case, so a check can refuse and give its reason in one return statement; a
// null error just drops the reason.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// An integral JSON number within [0, maximum].
bool readUnsigned(const QJsonObject& object, const char* member, qint64 maximum, qint64* out, QString* error) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined()) return fail(error, QStringLiteral("\"%1\" is missing").arg(member));
    if (!value.isDouble()) return fail(error, QStringLiteral("\"%1\" is not a number").arg(member));
    // toInteger gives this value back for a fraction or a number outside qint64, so 8.5 becomes -1
    // and falls to the same range check as a real -1, while 8.0 passes as 8.
    constexpr qint64 kNotIntegral = -1;
    const qint64 number = value.toInteger(kNotIntegral);
    if (number < 0 || number > maximum) {
        return fail(error, QStringLiteral("\"%1\" is not a whole number from 0 to %2").arg(member).arg(maximum));
    }
    *out = number;
    return true;
}

bool readString(const QJsonObject& object, const char* member, QString* out, QString* error) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined()) return fail(error, QStringLiteral("\"%1\" is missing").arg(member));
    if (!value.isString()) return fail(error, QStringLiteral("\"%1\" is not a string").arg(member));
    *out = value.toString();
    return true;
}

}  // namespace

const SRShortcutKey& SRShortcutKey::defaultShortcut() {
    static const SRShortcutKey shortcut{8, 0x120000, QStringLiteral("c"), QStringLiteral("C")};
    return shortcut;
}

SRShortcutKey SRShortcutKey::fromShortcut(const SRShortcut& shortcut) {
    return {shortcut.keyCode, shortcut.modifierFlags, shortcut.characters.value_or(QString()),
            shortcut.charactersIgnoringModifiers.value_or(QString())};
}

std::optional<QByteArray> SRShortcutKey::toJson() const {
    // 2^63 would turn negative in the cast below, and fromJson would then refuse the stored text.
    if (modifierFlags > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    QJsonObject object;
    object.insert(QStringLiteral("keyCode"), static_cast<qint64>(keyCode));
    object.insert(QStringLiteral("modifierFlags"), static_cast<qint64>(modifierFlags));
    object.insert(QStringLiteral("characters"), characters);
    object.insert(QStringLiteral("charactersIgnoringModifiers"), charactersIgnoringModifiers);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SRShortcutKey> SRShortcutKey::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        return std::nullopt;
    }
    if (!document.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    qint64 keyCode = 0;
    qint64 flags = 0;
    SRShortcutKey key;
    // The checks stop at the first that fails, so error names one member; a half-filled key is
    // dropped.
    if (!readUnsigned(object, "keyCode", std::numeric_limits<std::uint16_t>::max(), &keyCode, error) ||
        !readUnsigned(object, "modifierFlags", std::numeric_limits<qint64>::max(), &flags, error) ||
        !readString(object, "characters", &key.characters, error) ||
        !readString(object, "charactersIgnoringModifiers", &key.charactersIgnoringModifiers, error)) {
        return std::nullopt;
    }
    key.keyCode = static_cast<std::uint16_t>(keyCode);
    key.modifierFlags = static_cast<std::uint64_t>(flags);
    return key;
}

QString SRShortcutKey::description() const {
    const auto quoted = [](const QString& text) {
        QString escaped = text;
        // Backslashes go first, or the one put before a quote would be doubled: a"b must give
        // a\"b, not a\\"b.
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    };
    // Both strings go into one arg call, so a typed %4 stays text instead of being taken as the
    // next placeholder.
    return QStringLiteral("SRShortcutKey(keyCode: %1, modifierFlags: %2, characters: %3, charactersIgnoringModifiers: %4)")
        .arg(keyCode)
        .arg(modifierFlags)
        .arg(quoted(characters), quoted(charactersIgnoringModifiers));
}

bool SRShortcutKey::isUsedBySystem(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    X11SystemShortcutSource source;
    // The leading :: is needed: within the struct the plain name finds this two-argument member,
    // not the function that takes a source.
    return ::isUsedBySystem(source, keyCode, modifierFlags);
}
