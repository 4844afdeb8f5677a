#pragma once

namespace platform {

enum class KeyGrabProbe {
    Free,       // no other client holds the combination
    Taken,      // another client holds a global grab of it
    NoDisplay,  // no X server to ask
};

// Asks the X server whether another client holds a global grab of the key
// with exactly these modifiers: grabs it on a connection of its own, with
// the Caps Lock and Num Lock variants, and looks for BadAccess. What it
// gets is released again.
KeyGrabProbe probeKeyGrab(unsigned xKeycode, unsigned xModifiers);

}  // namespace platform
