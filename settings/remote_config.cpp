/*
 * Decodes a JSON body into update items and tests their conditions against a running version.
 * decode() goes down through decodeItem() to decodeVersion() and decodePayload(); each reports
 * failure as an empty optional, and the small helpers at the top fill the error record and return
 * that empty optional in one step. The decoded items can then be given to itemApplies(), which
 * asks conditionHolds() about one condition after another.
 */
#include "settings/remote_config.h"

#include "settings/semver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// T appears only in the return type, so callers have to name it. The error pointer may be null;
// the result is empty either way.
template <typename T>
std::optional<T> failed(RemoteConfigDecodingError* error, const QString& domain, const QString& detail) {
    if (error) *error = {domain, 0, detail};
    return std::nullopt;
}

// Used for a member that is absent and for one of the wrong type alike; only the detail text tells
// them apart.
template <typename T>
std::optional<T> missing(RemoteConfigDecodingError* error, const QString& detail) {
    return failed<T>(error, QStringLiteral("DecodingError"), detail);
}

// The separate domain lets a caller tell a well-formed but unknown case from malformed data.
template <typename T>
std::optional<T> unknownCase(RemoteConfigDecodingError* error, const QString& name) {
    return failed<T>(error, QLatin1String(kRemoteConfigErrorDomain), QStringLiteral("unknown case \"%1\"").arg(name));
}

// A required string member; null counts as missing.
std::optional<QString> requiredString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key yields an undefined value, which is no string either. An empty string is
    // accepted.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// "titleText" and "infoText", each optional; a present one must be a string.
std::optional<RemoteConfig::ForceUpdateData> decodeForceUpdateData(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    RemoteConfig::ForceUpdateData data;
    // Each key is paired with a pointer to the field it fills, so both members follow the same
    // rules.
    for (auto [key, field] : {std::pair{"titleText", &data.titleText}, std::pair{"infoText", &data.infoText}}) {
        const QJsonValue member = object.value(QLatin1String(key));
        // Null counts as absent: {"titleText": null} gives data without a title, while
        // {"titleText": 5} makes the whole data fail.
        if (member.isUndefined() || member.isNull()) continue;
        if (!member.isString()) return std::nullopt;
        *field = member.toString();
    }
    return data;
}

}  // namespace

// The shape of "data" depends on "case": a bare string for "exact", an object for the others. For
// example {"case": "min", "data": {"min": "2.0.0"}} becomes kind min with version "2.0.0". The
// version texts are not checked here; their form matters only when Semver compares them.
std::optional<RemoteConfig::Version> RemoteConfig::decodeVersion(const QJsonValue& value,
                                                                 RemoteConfigDecodingError* error) {
    using R = std::optional<Version>;
    if (!value.isObject()) return missing<Version>(error, QStringLiteral("a condition is not an object"));
    const QJsonObject object = value.toObject();
    const std::optional<QString> name = requiredString(object, "case");
    if (!name) return missing<Version>(error, QStringLiteral("a condition has no \"case\" string"));
    const QJsonValue data = object.value(QStringLiteral("data"));
    // Gives nothing both when data is no object and when the key holds no string, so the branches
    // below need a single test.
    const auto bound = [&](const char* key) -> std::optional<QString> {
        return data.isObject() ? requiredString(data.toObject(), key) : std::nullopt;
    };
    if (*name == u"exact") {
        if (!data.isString()) return missing<Version>(error, QStringLiteral("\"exact\" needs a version string"));
        return R(Version{Version::Case::exact, data.toString(), {}});
    }
    if (*name == u"min" || *name == u"max") {
        // The case name is also the key inside data, which lets one branch serve both cases. The
        // byte array has to stay alive while bound() uses its pointer.
        const QByteArray key = name->toLatin1();
        const std::optional<QString> version = bound(key.constData());
        if (!version) return missing<Version>(error, QStringLiteral("\"%1\" needs {\"%1\": version}").arg(*name));
        return R(Version{*name == u"min" ? Version::Case::min : Version::Case::max, *version, {}});
    }
    if (*name == u"range") {
        const std::optional<QString> lower = bound("min");
        const std::optional<QString> upper = bound("max");
        if (!lower || !upper) return missing<Version>(error, QStringLiteral("\"range\" needs {\"min\", \"max\"}"));
        // The two bounds are not compared with each other, so a range whose min lies above its max
        // still decodes.
        return R(Version{Version::Case::range, *lower, *upper});
    }
    return unknownCase<Version>(error, *name);
}

std::optional<RemoteConfig::Payload> RemoteConfig::decodePayload(const QJsonValue& value,
                                                                 RemoteConfigDecodingError* error) {
    if (!value.isObject()) return missing<Payload>(error, QStringLiteral("\"payload\" is not an object"));
    const QJsonObject object = value.toObject();
    const std::optional<QString> name = requiredString(object, "case");
    if (!name) return missing<Payload>(error, QStringLiteral("a payload has no \"case\" string"));
    // "forceQuit" is the only case name accepted; it fills the forceUpdate member.
    if (*name != u"forceQuit") return unknownCase<Payload>(error, *name);
    // Data that is absent or does not decode leaves forceUpdate empty but does not fail the
    // payload, so the item survives and error is not touched.
    return Payload{decodeForceUpdateData(object.value(QStringLiteral("data")))};
}

std::optional<RemoteConfig::Item> RemoteConfig::decodeItem(const QJsonValue& value, RemoteConfigDecodingError* error) {
    if (!value.isObject()) return missing<Item>(error, QStringLiteral("an item is not an object"));
    const QJsonObject object = value.toObject();
    const QJsonValue versions = object.value(QStringLiteral("versions"));
    if (!versions.isArray()) return missing<Item>(error, QStringLiteral("an item has no \"versions\" array"));
    Item item;
    // One bad condition fails the whole item, with the error decodeVersion() set. An empty array
    // passes, but such an item applies to no version.
    for (const QJsonValue& condition : versions.toArray()) {
        std::optional<Version> version = decodeVersion(condition, error);
        if (!version) return std::nullopt;
        item.versions.push_back(*version);
    }
    // Tested apart from decodePayload() so that an absent payload gets its own message; a null
    // payload passes here and is turned down there as not an object.
    if (!object.contains(QStringLiteral("payload"))) return missing<Item>(error, QStringLiteral("an item has no \"payload\""));
    std::optional<Payload> payload = decodePayload(object.value(QStringLiteral("payload")), error);
    if (!payload) return std::nullopt;
    item.payload = *payload;
    return item;
}

std::optional<RemoteConfig> RemoteConfig::decode(const QByteArray& body, RemoteConfigDecodingError* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return missing<RemoteConfig>(
            error, QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    }
    // Valid JSON may also be an array at the top level, which parses without an error and is
    // refused here.
    if (!document.isObject()) return missing<RemoteConfig>(error, QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const std::optional<QString> version = requiredString(object, "version");
    if (!version) return missing<RemoteConfig>(error, QStringLiteral("no \"version\" string"));
    const QJsonValue items = object.value(QStringLiteral("items"));
    if (!items.isArray()) return missing<RemoteConfig>(error, QStringLiteral("no \"items\" array"));
    RemoteConfig config;
    config.version = *version;
    // decodeItem() gets no error pointer, so a dropped item leaves no trace in error. If every
    // item fails, the result is still a config, with an empty list.
    for (const QJsonValue& value : items.toArray()) {
        // A failing item is dropped; the others stand.
        if (std::optional<Item> item = decodeItem(value)) config.items.push_back(std::move(*item));
    }
    return config;
}

bool conditionHolds(const RemoteConfig::Version& condition, const std::optional<QString>& runningVersion) {
    if (!runningVersion) return false;
    const Semver running(*runningVersion);
    // Comparison goes by number value, so an exact "1.02.0" holds for a running 1.2.0.
    switch (condition.kind) {
        case RemoteConfig::Version::Case::exact: return running.compare(condition.version) == 0;
        case RemoteConfig::Version::Case::min: return running.compare(condition.version) >= 0;
        case RemoteConfig::Version::Case::max: return running.compare(condition.version) <= 0;
        case RemoteConfig::Version::Case::range:
            // Both ends belong to the range: 1.2.0 to 1.10.0 holds for 1.2.0, 1.9.3 and 1.10.0,
            // since 9 is less than 10 by value.
            return running.compare(condition.upper) <= 0 && running.compare(condition.version) >= 0;
    }
    // Reached only if kind holds a value outside the enumeration.
    return false;
}

bool itemApplies(const RemoteConfig::Item& item, const std::optional<QString>& runningVersion) {
    // The conditions are alternatives, and the first that holds settles the answer.
    for (const RemoteConfig::Version& condition : item.versions) {
        if (conditionHolds(condition, runningVersion)) return true;
    }
    return false;
}
