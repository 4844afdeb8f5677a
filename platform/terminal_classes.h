#pragma once
#include <string>
#include <string_view>

namespace platform {

// Whether a window's WM_CLASS (instance and class name) is that of a
// terminal emulator: there Control+C interrupts the running program, and
// selected text lives in the PRIMARY selection.
bool isTerminalWindowClass(std::string_view instance, std::string_view className);

// Whether the process behind a window is a terminal emulator, whatever
// class its window was given: it holds the master side of a pseudo-terminal
// (every emulator that runs a local shell does), or its program's name is a
// known emulator's (PuTTY talks to a remote shell without one). False when
// the process cannot be looked at (gone, or another user's).
bool isTerminalProcess(long pid);

// The same two checks over a folder laid out like /proc/<pid>: its "comm"
// file and the links in its "fd" folder.
bool isTerminalProcessFolder(const std::string& folder);

}  // namespace platform
