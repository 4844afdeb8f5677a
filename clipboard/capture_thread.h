#pragma once
#include "clipboard/capture_queue.h"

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
// `receiver`. Once resumeSpooled() has taken up what earlier runs left, a
// capture up to kSpoolOnHandOver characters is spooled by add() itself, on
// the calling thread: a save under way may hold the thread for tens of
// seconds, and a kill meanwhile must not lose what was copied behind it. A
// larger one is spooled on the thread before its save, as its write would
// hold up the watching of the clipboard; it waits in memory meanwhile, and
// keepOnDisk() writes it to the spool from the calling thread, so a quit
// never waits for a long save to lose nothing.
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
    // size, but escaping a character (a text of control characters) takes
    // up to 2 µs on a loaded machine: 64 K of them held the clipboard's
    // watching over 100 ms (bench/clipboard/spool_bench).
    static constexpr qsizetype kSpoolOnHandOver = 16 * 1024;  // characters

private:
    void onQueue(std::function<void(CaptureQueue&)> work);
    void kept(const QString& id);

    CaptureSpool spool_;
    QThread thread_;
    QObject* worker_;  // lives on thread_, runs the queue's work there
    std::unique_ptr<CaptureQueue> queue_;  // made, used and ended on thread_
    // Set once resumeSpooled() has listed the spool: until then a file
    // written there could be taken for one an earlier run left.
    std::atomic<bool> spoolTakenUp_ = false;
    // Handed over, neither on disk nor in the store yet, by id.
    std::mutex mutex_;
    std::map<QString, CapturedNote> notKept_;
};

}  // namespace clipboard
