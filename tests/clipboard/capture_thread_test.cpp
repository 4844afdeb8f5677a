// Captures saved on a thread of their own: a save that waits for the disk
// holds up no copy after it, and a quit meanwhile leaves every capture where
// the next start looks.
#include "tests/clipboard/helper_fixture.h"
#include "tests/support/eventually.h"

#include <condition_variable>
#include <mutex>

namespace {

using testsupport::HelperFixture;

// A note store whose first save waits until the test lets it go, as the
// save of a large capture waits for the disk.
class StoreWaitingOnce final : public clipboard::CaptureStore {
public:
    clipboard::SaveOutcome insertAndSave(const clipboard::CapturedNote& note, StoreError*) override {
        std::unique_lock lock(mutex_);
        if (bodies_.isEmpty()) {
            waiting_ = true;
            gaveUp_ = !letGo_.wait_for(lock, std::chrono::milliseconds(testsupport::kEventCeilingMs),
                                       [this] { return released_; });
            waiting_ = false;
        }
        bodies_.append(note.body);
        return clipboard::SaveOutcome::Saved;
    }
    void letGo() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        letGo_.notify_all();
    }
    bool waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // The save waited its whole patience: nothing else ran meanwhile.
    bool gaveUp() const {
        std::lock_guard lock(mutex_);
        return gaveUp_;
    }
    QStringList bodies() const {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable letGo_;
    bool released_ = false;
    bool waiting_ = false;
    bool gaveUp_ = false;
    QStringList bodies_;
};

class SavesOnTheirOwnThread : public HelperFixture {
protected:
    void SetUp() override {
        HelperFixture::SetUp();
        savesOnTheirOwnThread = true;
        store = &waitingStore;
        start();
    }
    void TearDown() override {
        waitingStore.letGo();
        delegate.reset();
    }
    void doubleCopy(const QString& text) {
        pasteboard.copy(text);
        advance(0.3);
        pasteboard.copy(text);
        advance(0.3);
    }
    // The first capture's save waits; a second pair is copied meanwhile.
    void secondPairDuringTheFirstSave() {
        doubleCopy("first");
        ASSERT_EVENTUALLY(waitingStore.waiting());
        const int readsBefore = pasteboard.textReads;
        doubleCopy("second");
        EXPECT_GT(pasteboard.textReads, readsBefore);
        EXPECT_TRUE(waitingStore.waiting()) << "the second pair was read while the first save waited";
    }
    static QStringList spooledBodies() {
        QStringList bodies;
        for (const auto& note : clipboard::CaptureSpool(clipboard::CaptureSpool::defaultFolder()).pending())
            bodies.append(note.body);
        bodies.sort();
        return bodies;
    }
    StoreWaitingOnce waitingStore;
};

TEST_F(SavesOnTheirOwnThread, ASaveWaitingForTheDiskHoldsUpNoCopyAfterIt) {
    secondPairDuringTheFirstSave();
    EXPECT_TRUE(notifications.posted.isEmpty()) << "no toast before the save";
    waitingStore.letGo();
    EXPECT_EVENTUALLY(waitingStore.bodies() == (QStringList{"first", "second"}));
    EXPECT_FALSE(waitingStore.gaveUp());
    EXPECT_EVENTUALLY(notifications.posted.size() == 2);
    EXPECT_EVENTUALLY(spooledIds().isEmpty());
}

// The second capture waits in memory behind the first one's save, and a
// third was just read: at a quit each is put in the spool, the first one
// too, which its save has not confirmed.
TEST_F(SavesOnTheirOwnThread, AQuitWhileASaveWaitsLeavesEveryCaptureInTheSpool) {
    secondPairDuringTheFirstSave();
    delegate->capture("just read");
    delegate->keepCapturesOnDisk();
    EXPECT_EQ(spooledBodies(), (QStringList{"first", "just read", "second"}));
    EXPECT_TRUE(waitingStore.waiting());
}

}  // namespace
