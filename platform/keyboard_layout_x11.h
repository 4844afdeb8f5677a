#pragma once
// The XKB side of the keyboard layout, shared by the layout reader and the
// synthetic keystrokes. Only for files of platform/.
#include <X11/Xlib.h>
#include <optional>

namespace platform {

// The group (layout) in which letters are typed for shortcuts: the active
// group when it types the ASCII letters a to z, otherwise the first group
// that does. Absent when no group does (a keyboard with only Cyrillic or
// Greek layouts, say).
std::optional<int> asciiCapableGroup(Display* display);

// The group the keyboard is in now.
int activeGroup(Display* display);

}  // namespace platform
