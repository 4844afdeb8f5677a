#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

// Why a document or a part of it did not decode.
struct RemoteConfigDecodingError {
    QString domain;  // kRemoteConfigErrorDomain for an unknown "case"
    int code = 0;
    QString detail;  // what was wrong, for diagnostics
};

inline constexpr const char* kRemoteConfigErrorDomain = "failed to decode config from server";

// The remote configuration document: items that force users of some
// application versions to update.
struct RemoteConfig {
    // A condition on the running version.
    struct Version {
        enum class Case { exact, min, max, range };
        Case kind = Case::exact;
        QString version;  // exact, min, max; the lower bound of a range
        QString upper;    // the upper bound of a range
        bool operator==(const Version&) const = default;
    };
    struct ForceUpdateData {
        std::optional<QString> titleText;
        std::optional<QString> infoText;
        bool operator==(const ForceUpdateData&) const = default;
    };
    // The single case forceUpdate; its data is absent when it did not decode.
    struct Payload {
        std::optional<ForceUpdateData> forceUpdate;
        bool operator==(const Payload&) const = default;
    };
    struct Item {
        std::vector<Version> versions;
        Payload payload;
        bool operator==(const Item&) const = default;
    };

    QString version;  // the document's format version
    std::vector<Item> items;

    // Decodes a response body. Items that fail are dropped; a body that is
    // not a JSON object, or lacks "version" or "items", fails as a whole.
    static std::optional<RemoteConfig> decode(const QByteArray& body, RemoteConfigDecodingError* error = nullptr);
    static std::optional<Item> decodeItem(const QJsonValue& value, RemoteConfigDecodingError* error = nullptr);
    static std::optional<Version> decodeVersion(const QJsonValue& value, RemoteConfigDecodingError* error = nullptr);
    static std::optional<Payload> decodePayload(const QJsonValue& value, RemoteConfigDecodingError* error = nullptr);
};

// Whether the condition holds for the running version (compared with
// Semver); nothing holds when the running version is unknown.
bool conditionHolds(const RemoteConfig::Version& condition, const std::optional<QString>& runningVersion);
// An item applies when one of its conditions holds.
bool itemApplies(const RemoteConfig::Item& item, const std::optional<QString>& runningVersion);
