/*
 * Resolves the XDG base folders from the environment, each with a fallback under the home folder,
 * and builds the group container on the data folder. Nothing is cached, so a changed environment
 * shows in the next call.
 */
#include "platform/paths.h"

#include <QDir>
#include <QString>
#include <cstdlib>

namespace platform {
namespace {

std::string homeDir() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; taken as it is, it would turn the fallback into "/.config".
    if (home && *home) return home;
    return QDir::homePath().toStdString();
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules say a relative path is invalid and must be ignored.
    if (value && value[0] == '/') return value;
    return fallback;
}

}  // namespace

std::string xdgConfigHome() { return envOr("XDG_CONFIG_HOME", homeDir() + "/.config"); }

std::string xdgDataHome() { return envOr("XDG_DATA_HOME", homeDir() + "/.local/share"); }

std::string xdgStateHome() { return envOr("XDG_STATE_HOME", homeDir() + "/.local/state"); }

bool makePath(const std::string& path) {
    return QDir().mkpath(QString::fromStdString(path));
}

std::string applicationGroupContainer(const std::string& groupId) {
    std::string path = xdgDataHome() + "/" + groupId;
    if (!makePath(path)) return {};
    return path;
}

}  // namespace platform
