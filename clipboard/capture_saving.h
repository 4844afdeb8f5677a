#pragma once
#include "clipboard/capture_store.h"

namespace clipboard {

// Where the helper hands its captures to be kept and saved, in the order
// they were taken.
class CaptureSaving {
public:
    enum class Shown { Toast, Silently };
    virtual ~CaptureSaving() = default;
    virtual void add(CapturedNote note) = 0;
    // Takes up what earlier runs left on disk, saving it shortly.
    virtual void resumeSpooled() = 0;
    // The helper is about to end: every capture handed over and not yet
    // saved is in the spool when this returns, where the next start looks
    // (unless the disk refuses it, which is logged).
    virtual void keepOnDisk() = 0;
};

}  // namespace clipboard
