#pragma once
#include "clipboard/capture_queue.h"
#include "clipboard/spool_writer.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace clipboard {

// The capture queue on a thread of its own, with the store's connection:
// spooling, saving and emptying the log wait for the disk there, and the
// thread that watches the clipboard goes on polling and reading meanwhile.
// Its retries run on that thread's timers. `onSaved` runs on the thread of
// `receiver`. Once resumeSpooled() has taken up what earlier runs left, every
// capture is spooled as it is handed over, whatever the save under way (it
// may hold the thread for tens of seconds, and a kill meanwhile must not
// lose what was copied behind it): one up to kSpoolOnHandOver characters by
// add() itself, on the calling thread; a larger one, whose write would hold
// up the watching of the clipboard, by a spool writer of its own, in the
// order handed over, and its save waits for that write. Until it is on
// disk it is held in memory too, and keepOnDisk() writes it to the spool
// from the calling thread, so a quit never waits for a long save or write
// to lose nothing.
class CaptureThread final : public CaptureSaving {
public:
    CaptureThread(CaptureStore& store, CaptureSpool spool, QObject* receiver,
                  std::function<void(const CapturedNote&, Shown)> onSaved);
    // Waits for the save under way, then stops; captures not yet saved stay
    // in the spool for the next start.
    ~CaptureThread() override;
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    void add(CapturedNote note) override;
    void resumeSpooled() override;
    void keepOnDisk() override;

    // Up to 96 KB of JSON. Its flush to disk takes about 10 ms whatever the
    // size; a larger write grows with it (bench/clipboard/spool_bench).
    static constexpr qsizetype kSpoolOnHandOver = 16 * 1024;  // characters

private:
    void onQueue(std::function<void(CaptureQueue&)> work);
    void kept(const QString& id);

    CaptureSpool spool_;
    QThread thread_;
    QObject* worker_;  // lives on thread_, runs the queue's work there
    std::unique_ptr<CaptureQueue> queue_;  // made, used and ended on thread_
    std::unique_ptr<SpoolWriter> writer_;
    // Set once resumeSpooled() has listed the spool: until then a file
    // written there could be taken for one an earlier run left.
    std::atomic<bool> spoolTakenUp_ = false;
    // Handed over, neither on disk nor in the store yet, by id.
    std::mutex mutex_;
    std::map<QString, CapturedNote> notKept_;
};

}  // namespace clipboard
