#pragma once
#include <functional>

namespace clipboard {

// The toast's window as the helper drives it; the real one is an Overlay,
// tests use a fake that runs its fades on virtual time.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;
    // Centred horizontally on the primary screen, 100 pixels above its
    // bottom edge.
    virtual void placeOnScreen() = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Fades the window's opacity to alpha over duration seconds; completion
    // (if any) runs when the fade ends.
    virtual void animateAlpha(double alpha, double duration, std::function<void()> completion) = 0;
};

}  // namespace clipboard
