#pragma once
#include "clipboard/capture_saving.h"
#include "clipboard/capture_spool.h"
#include "clipboard/capture_store.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "store/store_retry.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clipboard {

// Captures on their way into the note store, saved one at a time in the
// order they were taken. Each is spooled to disk before its save, and kept
// in memory until it is saved. A save that finds the store busy is tried
// again every tenth of a second for a minute, then every few seconds; a
// store that cannot be opened or written is tried every few seconds, for as
// long as it takes. A capture the disk had no room for is spooled at those
// tries too. Each fault is logged once, when it begins, not per capture.
// Captures the store hands back as left in a file that went from the path
// are spooled and saved again the same way. The user is shown each capture
// saved once: one saved again, or left on disk by an earlier run, is saved
// without its toast (its window still told).
class CaptureQueue final : public CaptureSaving {
public:
    CaptureQueue(CaptureStore& store, CaptureSpool spool, platform::TimerService& timers,
                 const platform::Clock& clock, std::function<void(const CapturedNote&, Shown)> onSaved);
    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    void add(CapturedNote note) override;
    // A capture its caller has already written to the spool.
    void addSpooled(CapturedNote note);
    // A capture being written to the spool elsewhere: saved in its turn once
    // spooled() tells how that write ended.
    void addSpooling(CapturedNote note);
    void spooled(const QString& id, const std::optional<QString>& fault);
    void resumeSpooled() override;
    void keepOnDisk() override;
    // Told of each capture the moment it is on disk or in the store, from
    // then on kept whatever ends the helper.
    void onKept(std::function<void(const QString& id)> kept) { onKept_ = std::move(kept); }

    static constexpr double kRetryInterval = 0.1;
    static constexpr double kBusyPatience = 60.0;
    static constexpr double kSlowRetryInterval = 3.0;
    static constexpr qsizetype kLargeBody = 256 * 1024;  // characters
    static constexpr double kReleaseDelay = 0.5;         // seconds

private:
    struct Pending {
        CapturedNote note;
        bool spooled = false;
        // Confirmed to the user before (saved into a file that left the
        // path), or by a run that ended: the user is not told again.
        bool toldBefore = false;
        // Its spool write is under way elsewhere: neither saved nor spooled
        // here until that ends.
        bool spooling = false;
    };
    void spool(Pending& pending);
    void spoolWorks();
    // Looks whether the store's file is still at the path.
    void lookAtStore();
    // Takes up what the store left in a file that went from the path.
    void carryLeftBehind();
    bool queued(const QString& id) const;
    // In the order they were taken.
    void sortInOrder();
    void saveInOrder();
    void waitForStore(const StoreError& error);

    CaptureStore& store_;
    CaptureSpool spool_;
    platform::TimerService& timers_;
    std::function<void(const CapturedNote&, Shown)> onSaved_;
    std::function<void(const QString& id)> onKept_;
    std::deque<Pending> pending_;
    StoreRetry retry_;
    std::unique_ptr<platform::TimerHandle> releaseLater_;
    std::unique_ptr<platform::TimerHandle> lookAtStore_;
    // The spool's last fault; said once a capture has to wait in memory.
    std::optional<QString> spoolFault_;
    // The faults last logged, so that each is said once.
    std::optional<std::string> storeFault_;
    std::optional<QString> toldSpoolFault_;
};

}  // namespace clipboard
