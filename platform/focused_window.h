#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class X11Connection;

// The window that has the keyboard focus, as far as the copy keystroke
// needs to know it.
class FocusedWindow {
public:
    using SelectionRead = std::function<void(std::optional<QString>)>;

    virtual ~FocusedWindow() = default;
    // Whether it belongs to a terminal emulator: by its WM_CLASS, or by the
    // process behind it, so that a class of the user's choosing changes
    // nothing.
    virtual bool isTerminal() = 0;
    // Reads the text selected in it without waiting: the PRIMARY selection
    // when its own process holds it, through whichever of its X connections.
    // `done` runs later with the text; absent when another program holds the
    // selection, when it is no text or empty, or when its owner stays silent.
    virtual void readOwnSelection(SelectionRead done) = 0;
};

std::unique_ptr<FocusedWindow> makeX11FocusedWindow(X11Connection& connection);

}  // namespace platform
