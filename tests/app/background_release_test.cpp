/*
 * Hands objects with a recording deleter to a BackgroundRelease and checks where and when they
 * were deleted. Each test reads the results after an inner scope has destroyed the releaser, so
 * the counts hold only if its destructor waits for the work still pending.
 */
#include "app/notes/background_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// What its deleter saw: how many objects went, and whether any went on the
// thread that handed them over.
struct Deletions {
    std::atomic<int> count{0};
    std::atomic<bool> onCallerThread{false};
    // Taken when the struct is constructed, so it has to be created on the thread that later calls
    // release().
    std::thread::id caller = std::this_thread::get_id();
};

std::shared_ptr<const void> watched(Deletions& deletions) {
    // The deleter keeps a reference to `deletions`, which must therefore outlive every copy of the
    // pointer; it survives the conversion to `const void`.
    return std::shared_ptr<int>(new int(0), [&deletions](int* value) {
        if (std::this_thread::get_id() == deletions.caller) deletions.onCallerThread = true;
        delete value;
        ++deletions.count;
    });
}

TEST(BackgroundRelease, LetsGoOffTheCallersThreadAndFinishesBeforeItIsGone) {
    Deletions deletions;
    {
        BackgroundRelease release;
        for (int i = 0; i < 1000; ++i) release.release(watched(deletions));
        // A null pointer must be accepted and adds nothing to the count, which stays at 1000.
        release.release(nullptr);
    }
    EXPECT_EQ(deletions.count, 1000);
    EXPECT_FALSE(deletions.onCallerThread);
}

TEST(BackgroundRelease, GivesFreedMemoryBackOffTheCallersThreadAfterWhatWasHandedOverBefore) {
    Deletions deletions;
    // -1 tells a callback that never ran from one that ran before any deletion, which would store
    // 0.
    std::atomic<int> deletedBeforeGiveBack{-1};
    std::atomic<bool> gaveBackOnCallerThread{false};
    {
        BackgroundRelease release([&] {
            if (std::this_thread::get_id() == deletions.caller) gaveBackOnCallerThread = true;
            deletedBeforeGiveBack = deletions.count.load();
        });
        for (int i = 0; i < 100; ++i) release.release(watched(deletions));
        release.giveBackFreedMemory();
    }
    EXPECT_EQ(deletedBeforeGiveBack, 100);
    EXPECT_FALSE(gaveBackOnCallerThread);
}

TEST(BackgroundRelease, AnObjectStillHeldElsewhereStaysAlive) {
    Deletions deletions;
    std::shared_ptr<const void> kept = watched(deletions);
    {
        BackgroundRelease release;
        release.release(kept);
    }
    // The releaser dropped only its own copy; `kept` is the last owner until the reset below.
    EXPECT_EQ(deletions.count, 0);
    kept.reset();
    EXPECT_EQ(deletions.count, 1);
}

}  // namespace
