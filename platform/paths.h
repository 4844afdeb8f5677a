#pragma once
#include <string>

namespace platform {

// XDG base folders, with the XDG Base Directory fallbacks under $HOME.
std::string xdgConfigHome();
std::string xdgDataHome();
std::string xdgStateHome();

// Creates the folder and its missing parents; false when that fails.
bool makePath(const std::string& path);

// The application-group container shared by the main application and the
// clipboard helper: $XDG_DATA_HOME/<groupId>/, created when missing.
// Empty when it cannot be created.
std::string applicationGroupContainer(const std::string& groupId);

// The group every program of the bundle shares.
inline constexpr const char* kApplicationGroup = "KT3WQ8ZP5R.Quillarium";

}  // namespace platform
