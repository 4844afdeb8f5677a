/*
 * Downloads a JSON configuration and, for an item that applies to this version, tells the user to
 * update, opens the download page and asks the application to quit. fetchRemoteConfig sends the
 * request; the rest runs later from the reply's finished signal, through decoding, the format
 * check and the items in order. requestsInFlight_ lets runQuillarium see at the end whether a
 * reply is still outstanding, and terminating_ stops the remaining items once a quit has been
 * accepted.
 */
#include "app/shell/remote_config_fetch.h"

#include "platform/alerts.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "settings/replacing_regex.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

namespace {

void print(const QString& line) { platform::printLine(line.toStdString()); }

}  // namespace

QString requestId(platform::UserDefaults& defaults) {
    const QString key = QStringLiteral("quillariumRandomId");
    if (defaults.hasKey(key)) {
        // A key whose value does not read as a string falls through, and the new id below replaces
        // it.
        if (const auto stored = defaults.stringForKey(key)) return *stored;
    }
    // A UUID without braces has 36 characters; dropping its 4 hyphens leaves 32.
    const QString id = replacingRegex(QUuid::createUuid().toString(QUuid::WithoutBraces), "-", "").toLower();
    defaults.setString(key, id);
    return id;
}

RemoteConfigFetch::RemoteConfigFetch(RemoteConfigServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

QString RemoteConfigFetch::configPathAndQuery() {
    // Percent-encoded, so that no stored value can change the request's shape.
    const auto encode = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    // An unknown version is sent as an empty value, "version=&requestId=...". A version "1.0+2"
    // goes out as "1.0%2B2".
    return QStringLiteral("/config/production.json?version=") + encode(services_.appVersion.value_or(QString())) +
           QStringLiteral("&requestId=") + encode(requestId(services_.defaults));
}

void RemoteConfigFetch::fetchRemoteConfig() {
    if (services_.baseAddress.isEmpty()) {
        platform::systemLog("[Quillarium] INFO: No remote configuration address was built in; not asking for it");
        return;
    }
    requestRemoteConfig(configPathAndQuery(), [this](const RemoteConfig& config) { applyRemoteConfig(config); });
}

void RemoteConfigFetch::requestRemoteConfig(const QString& pathAndQuery,
                                            std::function<void(const RemoteConfig&)> completion) {
    const QUrl url(services_.baseAddress + pathAndQuery, QUrl::StrictMode);
    // A path alone, such as "/config/production.json", is a valid relative URL, so the scheme and
    // host are tested too. On this way out requestFinished is emitted before the call returns.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        print(QStringLiteral("Error: cannot create URL"));
        emit requestFinished();
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(services_.transferTimeoutMs);
    QNetworkReply* reply = manager_.get(request);
    ++requestsInFlight_;
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = services_.maximumResponseBytes;
    // The limit itself is still accepted: with the default of 1048576 bytes, the abort comes once
    // 1048577 or more have arrived.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge, limit](qint64 received, qint64) {
        if (received > limit && !*tooLarge) {
            *tooLarge = true;
            // Aborting emits finished, so the flag has to be set before this call for that handler
            // to see it.
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, pathAndQuery, tooLarge, completion] {
        reply->deleteLater();
        // Lowered before the answer is handled, because handling may quit the application, and
        // runQuillarium should then not count this request as outstanding.
        --requestsInFlight_;
        handleConfigResponse(reply, pathAndQuery, *tooLarge, completion);
        emit requestFinished();
    });
}

// Calls completion only for a body that decodes, and does so synchronously: requestFinished waits
// until a forced update's alert is answered.
void RemoteConfigFetch::handleConfigResponse(QNetworkReply* reply, const QString& pathAndQuery, bool tooLarge,
                                             const std::function<void(const RemoteConfig&)>& completion) {
    // Tested first, since an aborted reply may already carry an HTTP status and would pass for an
    // answer below.
    if (tooLarge) {
        print(QStringLiteral("Error: failed to GET ") + pathAndQuery);
        print(QStringLiteral("The response is larger than %1 bytes.").arg(services_.maximumResponseBytes));
        return;
    }
    // An HTTP answer of any status is a response; only a transport failure
    // (no connection, time-out) is an error here.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!answered) {
        print(QStringLiteral("Error: failed to GET ") + pathAndQuery);
        print(reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        print(QStringLiteral("Error: did not receive data"));
        return;
    }
    const auto config = RemoteConfig::decode(body);
    if (!config) {
        print(QStringLiteral("Error: failed to decode response"));
        return;
    }
    completion(*config);
}

void RemoteConfigFetch::applyRemoteConfig(const RemoteConfig& config) {
    // This is the version of the configuration format, not of the application. Only an exact match
    // is taken: "1.0.1" drops the whole configuration.
    if (config.version != QStringLiteral("1.0.0")) {
        platform::systemLog("WARNING: Unsupported config version " + config.version.toStdString());
        return;
    }
    for (const RemoteConfig::Item& item : config.items) {
        if (terminating_) return;
        applyConfigItem(item);
    }
}

void RemoteConfigFetch::applyConfigItem(const RemoteConfig::Item& item) {
    if (terminating_ || !itemApplies(item, services_.appVersion)) return;
    // An item that applies forces the update even without a payload for it; the default texts are
    // shown then.
    forceUpdate(item.payload.forceUpdate.value_or(RemoteConfig::ForceUpdateData{}));
}

void RemoteConfigFetch::forceUpdate(const RemoteConfig::ForceUpdateData& data) {
    const QString title = data.titleText.value_or(QStringLiteral("Quillarium Must Update!"));
    const QString info = data.infoText.value_or(
        QStringLiteral("Please download the latest version of Quillarium from ") + kProductWebsiteHost +
        QStringLiteral(". We made some big changes and unfortunately this update can't be done automatically."));
    services_.alerts.run({title.toStdString(), info.toStdString(), {"OK"}, true});
    const QUrl page(QString::fromLatin1(kDownloadPageAddress), QUrl::StrictMode);
    if (page.isValid() && services_.openUrl) services_.openUrl(page);
    // Comes last, after the page has been handed over. Without a terminate callback the flag stays
    // false and the next item is looked at.
    if (services_.terminate) terminating_ = services_.terminate();
}
