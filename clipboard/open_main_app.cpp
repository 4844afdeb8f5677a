/*
 * Launches the main application from a path relative to the helper's bundle unless it is already
 * running. Failure is only printed; the caller gets no result.
 */
#include "clipboard/app_delegate.h"
#include "platform/log.h"

#include <QFileInfo>

namespace clipboard {

void AppDelegate::openMainApp() {
    // Four levels up from the bundle: /a/b/c/d/H.app leads to /a/Quillarium.app. The ".." parts
    // stay in the string and in the messages.
    const QString path = services_.bundlePath + "/../../../../Quillarium.app";
    platform::systemLog("[QuillariumClipboard] INFO: main app path=" + path.toStdString());
    if (services_.workspace.isRunning(kMainBundleIdentifier)) {
        platform::systemLog("[QuillariumClipboard] INFO: Main app already running");
        return;
    }
    if (services_.workspace.launchApplication(path)) {
        platform::printLine("[QuillariumClipboard] INFO: Launched main app " + path.toStdString());
        return;
    }
    // Tests the executable, not the bundle folder, so a folder without its executable is reported
    // as not found.
    const QString executable = platform::bundleExecutablePath(path);
    platform::printLine(QFileInfo::exists(executable)
                            ? "The application at " + path.toStdString() + " could not be launched."
                            : "The application at " + path.toStdString() +
                                  " could not be launched because it was not found.");
    platform::printLine("[QuillariumClipboard] INFO: Failed to launch main app " + path.toStdString());
}

}  // namespace clipboard
