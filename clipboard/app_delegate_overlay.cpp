#include "clipboard/app_delegate.h"

namespace clipboard {

void AppDelegate::showOverlay() {
    if (!overlay) return;
    overlay->placeOnScreen();
    overlay->orderFront();
    animateOverlay(1.0, 0.15, nullptr);
    // Never cancelled: a later capture schedules a hide of its own.
    oneShots_.schedule(1.5, [this] { hideOverlay(); });
}

void AppDelegate::hideOverlay() {
    animateOverlay(0.0, 0.3, [this] {
        if (overlay) overlay->orderOut();
    });
}

void AppDelegate::animateOverlay(double alpha, double duration, std::function<void()> completion) {
    if (!overlay) {
        if (completion) completion();
        return;
    }
    // Only the latest fade finishes: a fade-out overtaken by a new toast must
    // not take that toast off the screen.
    const std::uint64_t generation = ++overlayAnimationGeneration_;
    overlay->animateAlpha(alpha, duration, [this, generation, completion = std::move(completion)] {
        if (generation == overlayAnimationGeneration_ && completion) completion();
    });
}

}  // namespace clipboard
