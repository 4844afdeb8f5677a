/*
 * Runs one worker thread over a locked queue, in the order things were handed in. A pointer in the
 * queue is dropped there, a null one calls giveBack_, and the destructor lets the queue run empty
 * before it joins.
 */
#include "app/notes/background_release.h"

#include "platform/heap.h"

BackgroundRelease::BackgroundRelease(std::function<void()> giveBack)
    : giveBack_(giveBack ? std::move(giveBack) : platform::releaseFreedMemory), thread_([this] { run(); }) {}

BackgroundRelease::~BackgroundRelease() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundRelease::release(std::shared_ptr<const void> garbage) {
    // Null in the queue means giving memory back, so it must not enter here.
    if (!garbage) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(garbage));
    }
    wake_.notify_one();
}

void BackgroundRelease::giveBackFreedMemory() {
    {
        std::lock_guard lock(mutex_);
        // One is enough while one waits.
        if (!queue_.empty() && !queue_.back()) return;
        queue_.push_back(nullptr);
    }
    wake_.notify_one();
}

void BackgroundRelease::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        std::shared_ptr<const void> garbage = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked, so that callers can queue more while a long release runs.
        lock.unlock();
        if (garbage) garbage.reset();
        else giveBack_();
        lock.lock();
    }
}
