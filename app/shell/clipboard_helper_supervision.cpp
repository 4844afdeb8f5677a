/*
 * Decides whether a running clipboard helper may stay, by comparing the version it published with
 * that of the bundled copy. Each early return means that the running helper is kept; whatever gets
 * past them ends at the launch. The versions come through callbacks and the processes through the
 * workspace, so the same decision can be run against substitutes.
 */
#include "app/shell/clipboard_helper_supervision.h"

#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/workspace.h"
#include "settings/semver.h"
#include "settings/shared_settings.h"

namespace {

void log(const QString& line) { platform::systemLog(line.toStdString()); }

}  // namespace

QString clipboardHelperPath(const QString& mainBundlePath) {
    return mainBundlePath + QStringLiteral("/Contents/Applications/QuillariumClipboard.app");
}

void launchClipboardHelper(const ClipboardHelperSupervision& supervision) {
    const QString path = clipboardHelperPath(supervision.mainBundlePath);
    log(QStringLiteral("[Quillarium] INFO: path=") + path);

    if (supervision.workspace.isRunning(kClipboardHelperBundleIdentifier)) {
        log(QStringLiteral("[Quillarium] INFO: Clipboard helper already running"));
        const auto bundled = supervision.bundleVersion(path);
        if (!bundled) return;
        const auto published = supervision.publishedVersion();
        if (!published) {
            log(QStringLiteral("[Quillarium] INFO: Outdated clipboard helper"));
        } else {
            log(QStringLiteral("[Quillarium] INFO: Running clipboard helper version ") + *published);
            log(QStringLiteral("[Quillarium] INFO: Bundled clipboard helper version ") + *bundled);
            // A published 1.4.0 against a bundled 1.5.0 compares below zero and goes on to be
            // replaced. An equal or newer helper is kept, so a newer one is never downgraded.
            if (Semver(*published).compare(*bundled) >= 0) return;
        }
        log(QStringLiteral("[Quillarium] INFO: Terminating running clipboard helper"));
        // The result is only logged: the launch below is attempted even when the termination
        // failed.
        const bool terminated = supervision.workspace.forceTerminate(kClipboardHelperBundleIdentifier);
        log(QStringLiteral("[Quillarium] INFO: Termination ") + (terminated ? "OK" : "FAILED"));
    }

    if (supervision.workspace.launchApplication(path)) {
        platform::printLine("[Quillarium] INFO: Launched " + path.toStdString());
    } else {
        platform::printLine("The application at " + platform::bundleExecutablePath(path).toStdString() +
                            " could not be started.");
        platform::printLine("[Quillarium] INFO: Failed to launch " + path.toStdString());
    }
}

ClipboardHelperSupervision defaultClipboardHelperSupervision() {
    // Both callbacks read at the moment they are called, so a version published after this object
    // was made is still seen.
    return ClipboardHelperSupervision{
        platform::DBusWorkspace::instance(),
        QString::fromStdString(platform::currentBundlePath()),
        [] { return SharedSettings::clipboardAppVersion(); },
        [](const QString& bundlePath) -> std::optional<QString> {
            const auto version = platform::infoPlistString(bundlePath.toStdString(), "CFBundleVersion");
            if (!version) return std::nullopt;
            return QString::fromStdString(*version);
        },
    };
}
