/*
 * Switches the login launcher's registration on or off and finds out whether it is registered by
 * searching the user's launch jobs for its label. The state is read from the store on each call,
 * and a write follows only when it differs from the request. The short overloads supply
 * defaultLoginItems().
 */
#include "settings/login_item.h"

#include "platform/bundle.h"
#include "platform/log.h"

#include <QVariantList>
#include <QVariantMap>

void setLoginItemEnabled(bool enabled) { setLoginItemEnabled(enabled, defaultLoginItems()); }

void setLoginItemEnabled(bool enabled, platform::LoginItems& loginItems) {
    const QString identifier = QLatin1String(kLoginLauncherBundleIdentifier);
    if (isLoginItemEnabled(identifier, loginItems) == enabled) return;
    const char* value = enabled ? "true" : "false";
    if (loginItems.setLoginItemEnabled(identifier, enabled)) {
        platform::systemLog(std::string("Quillarium: Login item set to ") + value);
    } else {
        platform::systemLog(std::string("Quillarium: Failed to update login item to ") + value);
    }
}

bool isLoginItemEnabled(const QString& bundleIdentifier) {
    return isLoginItemEnabled(bundleIdentifier, defaultLoginItems());
}

bool isLoginItemEnabled(const QString& bundleIdentifier, platform::LoginItems& loginItems) {
    const QVariant jobs = loginItems.userLaunchJobs();
    if (jobs.typeId() != QMetaType::QVariantList) return false;
    // The whole list is checked before a label is looked at, so one entry that is not a map gives
    // false even when another job matches.
    for (const QVariant& job : jobs.toList()) {
        if (job.typeId() != QMetaType::QVariantMap) return false;  // not a list of maps
    }
    for (const QVariant& job : jobs.toList()) {
        const QVariant label = job.toMap().value(QStringLiteral("Label"));
        // The type check keeps toString() from converting a label of another type into a match.
        if (label.typeId() == QMetaType::QString && label.toString() == bundleIdentifier) return true;
    }
    return false;
}

platform::LoginItems& defaultLoginItems() {
    // Built on the first call, so the bundle path is looked up once and kept for the life of the
    // process.
    static platform::XdgAutostartLoginItems items(QString::fromStdString(platform::currentBundlePath()));
    return items;
}
