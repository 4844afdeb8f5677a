#pragma once
#include <optional>
#include <string>

namespace platform {

// The bundle that holds an executable laid out as .../X.app/Contents/MacOS/X.
// Empty when the path does not have that shape.
std::string bundlePathForExecutable(const std::string& executablePath);

// The running program's own executable and bundle.
std::string currentExecutablePath();
std::string currentBundlePath();

// A string value of the bundle's Contents/Info.plist; absent when the file
// or the key is missing or the value is not a <string>.
std::optional<std::string> infoPlistString(const std::string& bundlePath, const std::string& key);

}  // namespace platform
