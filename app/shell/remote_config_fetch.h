#pragma once
#include "settings/remote_config.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace platform {
class Alerts;
class UserDefaults;
}  // namespace platform

// The product's web site, whose download page a forced update opens.
inline constexpr const char* kProductWebsiteHost = "www.marlowfen.com";
inline constexpr const char* kDownloadPageAddress = "https://www.marlowfen.com/quillarium";

struct RemoteConfigServices {
    QString baseAddress;                // empty: no request at all
    std::optional<QString> appVersion;  // the main bundle's CFBundleVersion
    platform::UserDefaults& defaults;   // keeps the installation id
    platform::Alerts& alerts;
    std::function<void(const QUrl&)> openUrl;
    // Asks the application to quit; true when it is now ending (a quit
    // that is cancelled lets the next items be looked at).
    std::function<bool()> terminate;
    int transferTimeoutMs = 60000;
    qint64 maximumResponseBytes = 1 << 20;
};

// Asks the product's web service once per start whether this version must
// no longer be used; if so, tells the user, opens the download page and
// quits. Every failure is printed and otherwise ignored.
class RemoteConfigFetch final : public QObject {
    Q_OBJECT
public:
    explicit RemoteConfigFetch(RemoteConfigServices services, QObject* parent = nullptr);

    // Starts the request and returns at once.
    void fetchRemoteConfig();
    void requestRemoteConfig(const QString& pathAndQuery, std::function<void(const RemoteConfig&)> completion);
    void applyRemoteConfig(const RemoteConfig& config);
    void applyConfigItem(const RemoteConfig::Item& item);

    // "/config/production.json?version=...&requestId=...", values percent-encoded.
    QString configPathAndQuery();

    // A request has been sent and its answer has not been handled yet.
    bool requestInFlight() const { return requestsInFlight_ > 0; }

signals:
    // The request has ended, however it went; for tests.
    void requestFinished();

private:
    void handleConfigResponse(class QNetworkReply* reply, const QString& pathAndQuery, bool tooLarge,
                              const std::function<void(const RemoteConfig&)>& completion);
    void forceUpdate(const RemoteConfig::ForceUpdateData& data);

    RemoteConfigServices services_;
    // Set once a forced update has ended the application: no item after it
    // may show another alert or open the page again.
    bool terminating_ = false;
    int requestsInFlight_ = 0;
    QNetworkAccessManager manager_;
};

// The installation's id under "quillariumRandomId": made once, 32 lower-case
// hexadecimal digits, then kept.
QString requestId(platform::UserDefaults& defaults);
