#pragma once
#include <QString>
#include <memory>
#include <optional>

namespace platform {

class X11Connection;

// The window that has the keyboard focus, as far as the copy keystroke
// needs to know it.
class FocusedWindow {
public:
    virtual ~FocusedWindow() = default;
    // Whether it belongs to a terminal emulator (by its WM_CLASS).
    virtual bool isTerminal() = 0;
    // The text selected in it: the PRIMARY selection when its own program
    // holds it. Absent when another program holds it, when it is no text,
    // or when no answer came within 100 ms.
    virtual std::optional<QString> ownSelection() = 0;
};

std::unique_ptr<FocusedWindow> makeX11FocusedWindow(X11Connection& connection);

}  // namespace platform
