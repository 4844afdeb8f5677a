#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Drops references on a thread of its own. Letting go of the previous
// fetch's notes touches every one of them (a hundred thousand reference
// counts and blocks), which a search keystroke need not wait for. Only for
// objects whose destruction is safe on any thread: reference counts and
// plain memory, nothing of Qt's widgets or of an open statement's
// connection in use elsewhere.
class BackgroundRelease {
public:
    // `giveBack` returns freed memory to the system (platform/heap.h).
    explicit BackgroundRelease(std::function<void()> giveBack = {});
    // Waits until everything handed over has been let go.
    ~BackgroundRelease();
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    void release(std::shared_ptr<const void> garbage);
    // Once what was handed over before is let go, gives freed memory back
    // to the system on the same thread: after a large step that walks every
    // free block of the heap for a tenth of a second.
    void giveBackFreedMemory();

private:
    void run();
    std::function<void()> giveBack_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Null: give freed memory back there.
    std::deque<std::shared_ptr<const void>> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};
