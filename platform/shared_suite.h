#pragma once
#include "platform/settings_store.h"

#include <QString>
#include <memory>

namespace platform {

// The suite of settings the main application and the clipboard helper share.
inline constexpr const char* kSharedSuiteName = "KT3WQ8ZP5R.Quillarium";

// $XDG_CONFIG_HOME/KT3WQ8ZP5R.Quillarium.conf
QString sharedSuitePath();

// A new store object on every call, so that each access sees what the other
// program wrote last. Check isOpen(): a suite that cannot be opened reads as
// empty and ignores writes.
std::unique_ptr<UserDefaults> openSharedSuite();

}  // namespace platform
