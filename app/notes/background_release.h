#pragma once
#include <condition_variable>
#include <deque>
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
    BackgroundRelease();
    // Waits until everything handed over has been let go.
    ~BackgroundRelease();
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    void release(std::shared_ptr<const void> garbage);

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<const void>> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};
