#pragma once
#include "platform/login_items.h"

#include <QString>

// The login launcher, started at login; it starts the clipboard helper.
inline constexpr const char* kLoginLauncherBundleIdentifier = "com.marlowfen.QuillariumHelper";

// Registers the login launcher as a login item, or removes it, unless it
// already is in the state asked for. Logs "Quillarium: Login item set to
// true|false" or "Quillarium: Failed to update login item to true|false".
void setLoginItemEnabled(bool enabled);
void setLoginItemEnabled(bool enabled, platform::LoginItems& loginItems);

// True when one of the user's login jobs carries exactly this label.
bool isLoginItemEnabled(const QString& bundleIdentifier);
bool isLoginItemEnabled(const QString& bundleIdentifier, platform::LoginItems& loginItems);

// The login items of the running main bundle, in the user's autostart folder.
platform::LoginItems& defaultLoginItems();
