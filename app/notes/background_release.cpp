#include "app/notes/background_release.h"

BackgroundRelease::BackgroundRelease() : thread_([this] { run(); }) {}

BackgroundRelease::~BackgroundRelease() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundRelease::release(std::shared_ptr<const void> garbage) {
    if (!garbage) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(garbage));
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
        lock.unlock();
        garbage.reset();
        lock.lock();
    }
}
