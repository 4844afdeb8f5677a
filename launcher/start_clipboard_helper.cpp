/*
 * Works out where the clipboard helper lies from the launcher's own bundle path and asks the
 * workspace to launch it. The path is cut into components, four are dropped from the end, and the
 * helper's fixed location is appended. Each outcome is logged and none is returned, so the log is
 * the only trace of a failure.
 */
#include "launcher/start_clipboard_helper.h"

#include "platform/bundle.h"
#include "platform/log.h"

#include <QCoreApplication>

namespace launcher {
namespace {

// Path components as the platform splits them: a leading "/" is one.
QStringList pathComponents(const QString& path) {
    // Skipping empty parts makes doubled or trailing slashes harmless to the count, but also drops
    // the root, which is put back below.
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (path.startsWith(u'/')) parts.prepend(QStringLiteral("/"));
    return parts;
}

QString pathWithComponents(const QStringList& parts) {
    if (parts.isEmpty()) return {};
    // The root already is a slash; joining it like the others would give "//Applications".
    if (parts.first() == u"/") return "/" + parts.mid(1).join(u'/');
    return parts.join(u'/');
}

}  // namespace

std::optional<QString> clipboardHelperPath(const QString& launcherBundlePath) {
    const QStringList parts = pathComponents(launcherBundlePath);
    // "/Applications/Q.app/Contents/Library/LoginItems/L.app" has seven components; dropping four
    // leaves "/Applications/Q.app".
    if (parts.size() < 4) return std::nullopt;
    // Appended as text, as the log shows it: the root as the main bundle
    // gives "//Contents/…", no components left give "/Contents/…".
    return pathWithComponents(parts.mid(0, parts.size() - 4)) + "/Contents/Applications/QuillariumClipboard.app";
}

void startClipboardHelper(const QString& launcherBundlePath, platform::Workspace& workspace) {
    const auto helperPath = clipboardHelperPath(launcherBundlePath);
    if (!helperPath) {
        platform::systemLog("QuillariumHelper: No main bundle above " + launcherBundlePath.toStdString() +
                            ", nothing to launch");
        return;
    }
    platform::systemLog("QuillariumHelper path: " + helperPath->toStdString());
    // Asked before launching, so that a helper already running is not launched a second time.
    if (workspace.isRunning(kClipboardBundleIdentifier)) {
        platform::systemLog("QuillariumHelper: Clipboard helper already running");
        return;
    }
    if (workspace.launchApplication(*helperPath)) {
        platform::systemLog("QuillariumHelper: Successfully launched " + helperPath->toStdString());
    } else {
        platform::systemLog("QuillariumHelper: Failed to launch " + helperPath->toStdString());
    }
}

int loginLauncherMain(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Outside a bundle the path is empty, which has no components and ends in the "No main bundle"
    // log line. The event loop is never entered.
    startClipboardHelper(QString::fromStdString(platform::currentBundlePath()),
                         platform::DBusWorkspace::instance());
    return 0;
}

}  // namespace launcher
