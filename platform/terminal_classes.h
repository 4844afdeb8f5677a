#pragma once
#include <string_view>

namespace platform {

// Whether a window's WM_CLASS (instance and class name) is that of a
// terminal emulator: there Control+C interrupts the running program, and
// selected text lives in the PRIMARY selection.
bool isTerminalWindowClass(std::string_view instance, std::string_view className);

}  // namespace platform
