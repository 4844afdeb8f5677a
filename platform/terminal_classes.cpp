/*
 * Decides whether a window or a process belongs to a terminal emulator. A window is judged by its
 * two class names alone. A process is judged by the name in its comm file first and, if that is
 * not listed, by the links in its fd folder. Both routes share one lowercase name lookup, and
 * nothing is kept between calls.
 */
#include "platform/terminal_classes.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// Instance or class names, compared without case. A name that merely ends
// in "term" is not enough (a "Thermometer" is no terminal), so the known
// emulators are listed, plus any name holding "terminal".
constexpr std::string_view kTerminals[] = {
    "xterm", "uxterm", "urxvt", "rxvt", "konsole", "st", "st-256color", "kitty", "alacritty", "terminator",
    "tilix", "termite", "eterm", "aterm", "sakura", "terminology", "guake", "tilda", "yakuake", "foot",
    "footclient", "wezterm", "org.wezfurlong.wezterm", "kgx", "lxterminal", "qterminal", "roxterm", "mlterm",
    "cool-retro-term", "hyper", "org.gnome.ptyxis", "ghostty", "com.mitchellh.ghostty", "zutty", "contour",
    "com.raggesilver.blackbox", "tabby", "rio", "pterm", "putty", "termit", "stterm", "zutty", "tilda",
};

std::string lower(std::string_view text) {
    std::string out(text);
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // above 127 would be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isTerminalName(std::string_view name) {
    const std::string lowered = lower(name);
    if (lowered.find("terminal") != std::string::npos) return true;
    // The whole name must match, and the entries must be lowercase: "XTerm" is found, "xterm-dev"
    // is not.
    return std::find(std::begin(kTerminals), std::end(kTerminals), lowered) != std::end(kTerminals);
}

// Opened through /dev/ptmx, or /dev/pts/ptmx where that is the device node.
bool holdsPseudoTerminalMaster(const std::string& fdFolder) {
    DIR* folder = opendir(fdFolder.c_str());
    if (!folder) return false;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(folder);
        if (!entry) break;
        char target[64] = {};
        const std::string link = fdFolder + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        // Entries that are no links, such as "." and "..", make readlink fail and are passed over.
        if (length <= 0) continue;
        const std::string_view name(target, static_cast<size_t>(length));
        found = name == "/dev/ptmx" || name == "/dev/pts/ptmx";
    }
    closedir(folder);
    return found;
}

}  // namespace

bool isTerminalWindowClass(std::string_view instance, std::string_view className) {
    return isTerminalName(instance) || isTerminalName(className);
}

bool isTerminalProcessFolder(const std::string& folder) {
    std::ifstream commFile(folder + "/comm");
    std::string comm;
    // Linux cuts comm to 15 characters: "gnome-terminal-server" reads "gnome-terminal-", which
    // still holds "terminal".
    if (commFile && std::getline(commFile, comm) && isTerminalName(comm)) return true;
    return holdsPseudoTerminalMaster(folder + "/fd");
}

bool isTerminalProcess(long pid) {
    if (pid <= 0) return false;
    return isTerminalProcessFolder("/proc/" + std::to_string(pid));
}

}  // namespace platform
