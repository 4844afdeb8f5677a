/*
 * Runs a table of window instance and class names through isTerminalWindowClass and compares each
 * answer with the expected one.
 */
#include "platform/terminal_classes.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalClasses, KnownTerminalEmulatorsByInstanceOrClass) {
    struct Row {
        const char* instance;
        const char* className;
        bool terminal;
    };
    // The rows expected to be false guard against loose matching: stalonetray starts with "st"
    // just as st-256color does, so a bare prefix test would fail its row.
    const Row rows[] = {
        {"xterm", "XTerm", true},
        {"gnome-terminal-server", "Gnome-terminal", true},
        {"xfce4-terminal", "Xfce4-terminal", true},
        {"urxvt", "URxvt", true},
        {"konsole", "konsole", true},
        {"kitty", "kitty", true},
        {"Alacritty", "Alacritty", true},
        {"st-256color", "st-256color", true},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", true},
        {"tk", "Tk", false},
        {"Navigator", "firefox", false},
        {"stalonetray", "stalonetray", false},
        {"thermometer", "Thermometer", false},
        {"", "", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::isTerminalWindowClass(row.instance, row.className), row.terminal)
            << row.instance << " / " << row.className;
    }
}

}  // namespace
