#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class Workspace;
}

inline constexpr const char* kClipboardHelperBundleIdentifier = "com.marlowfen.QuillariumClipboard";

// What the supervision reads and drives.
struct ClipboardHelperSupervision {
    platform::Workspace& workspace;
    QString mainBundlePath;
    // The version the running helper published; nothing when it did not.
    std::function<std::optional<QString>()> publishedVersion;
    // CFBundleVersion of the bundle at a path; nothing when unreadable.
    std::function<std::optional<QString>(const QString& bundlePath)> bundleVersion;
};

// The helper bundle inside the main bundle.
QString clipboardHelperPath(const QString& mainBundlePath);

// Makes sure a clipboard helper runs and is not older than the one the main
// bundle carries: an unversioned or older running helper is killed and the
// bundled one launched; none running, the bundled one is launched. When the
// bundled version cannot be read, a running helper is left alone.
void launchClipboardHelper(const ClipboardHelperSupervision& supervision);

// The supervision of this process: the session's workspace, the shared
// suite and Info.plist files.
ClipboardHelperSupervision defaultClipboardHelperSupervision();
