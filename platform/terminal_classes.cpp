#include "platform/terminal_classes.h"

#include <algorithm>
#include <cctype>
#include <string>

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
    "com.raggesilver.blackbox", "tabby", "rio", "pterm",
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isTerminalName(std::string_view name) {
    const std::string lowered = lower(name);
    if (lowered.find("terminal") != std::string::npos) return true;
    return std::find(std::begin(kTerminals), std::end(kTerminals), lowered) != std::end(kTerminals);
}

}  // namespace

bool isTerminalWindowClass(std::string_view instance, std::string_view className) {
    return isTerminalName(instance) || isTerminalName(className);
}

}  // namespace platform
