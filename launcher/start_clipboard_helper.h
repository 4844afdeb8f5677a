#pragma once
#include "platform/workspace.h"

#include <QString>
#include <optional>

namespace launcher {

inline constexpr const char* kClipboardBundleIdentifier = "com.marlowfen.QuillariumClipboard";

// The clipboard helper's bundle, found from the launcher's own bundle four
// levels below the main bundle; absent when the path has fewer than four
// components.
std::optional<QString> clipboardHelperPath(const QString& launcherBundlePath);

// Starts the clipboard helper unless it already runs, and logs what it did.
void startClipboardHelper(const QString& launcherBundlePath, platform::Workspace& workspace);

// The program's entry: starts the helper, then quits with status 0 whatever
// happened.
int loginLauncherMain(int argc, char** argv);

}  // namespace launcher
