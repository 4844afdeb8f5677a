// Captures saved on a thread of their own: a save that waits for the disk
// holds up no copy after it, a short capture copied meanwhile is on disk at
// once, and a quit meanwhile leaves every capture where the next start looks.
#include "clipboard/capture_thread.h"
#include "tests/clipboard/helper_fixture.h"
#include "tests/support/eventually.h"

#include <algorithm>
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
        killed.reset();
    }
    void doubleCopy(const QString& text) {
        pasteboard.copy(text);
        advance(0.3);
        pasteboard.copy(text);
        advance(0.3);
    }
    // The first capture's save waits; a second pair is copied meanwhile.
    void secondPairDuringTheFirstSave(const QString& second = "second") {
        doubleCopy("first");
        ASSERT_EVENTUALLY(waitingStore.waiting());
        const int readsBefore = pasteboard.textReads;
        doubleCopy(second);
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
    // Large bodies by their first character and length, the rest as they
    // are, in order.
    static std::string named(QStringList bodies) {
        for (QString& body : bodies)
            if (body.size() > 100) body = QString("%1… (%2 characters)").arg(body[0]).arg(body.size());
        return bodies.join(", ").toStdString();
    }
    // Left as a kill leaves it; the next start saves what it spooled.
    void killAndStartAgain() {
        killed = std::move(delegate);
        storeAfterRestart.letGo();
        store = &storeAfterRestart;
        workspace.running.clear();
        start();
        EXPECT_EVENTUALLY(spooledIds().isEmpty());
    }
    StoreWaitingOnce waitingStore;
    // A helper taken for killed: its thread is left in its save, and it
    // writes nothing more while the test looks.
    std::unique_ptr<clipboard::AppDelegate> killed;
    StoreWaitingOnce storeAfterRestart;
};

// Behind a save that waits, whatever the size of the capture copied
// meanwhile: one spooled as it is handed over, the largest of those, one
// over that limit, and a large one.
class BehindAHeldSave : public SavesOnTheirOwnThread, public ::testing::WithParamInterface<qsizetype> {
protected:
    // The first capture's save waits; a capture of the size in hand and a
    // short one are copied meanwhile.
    void twoPairsDuringTheFirstSave() {
        secondPairDuringTheFirstSave(second);
        doubleCopy("third");
    }
    const QString second = GetParam() == 0 ? QString("second") : QString(GetParam(), u's');
};

INSTANTIATE_TEST_SUITE_P(Sizes, BehindAHeldSave,
                         ::testing::Values(0, clipboard::CaptureThread::kSpoolOnHandOver,
                                           clipboard::CaptureThread::kSpoolOnHandOver + 1, 1024 * 1024));

TEST_P(BehindAHeldSave, ASaveWaitingForTheDiskHoldsUpNoCopyAfterIt) {
    twoPairsDuringTheFirstSave();
    EXPECT_TRUE(notifications.posted.isEmpty()) << "no toast before the save";
    waitingStore.letGo();
    EXPECT_EVENTUALLY(waitingStore.bodies().size() == 3);
    EXPECT_EQ(named(waitingStore.bodies()), named({"first", second, "third"}));
    EXPECT_FALSE(waitingStore.gaveUp());
    EXPECT_EVENTUALLY(notifications.posted.size() == 3);
    EXPECT_EVENTUALLY(spooledIds().isEmpty());
}

// A capture copied while the one before it is saved is on disk before that
// save ends, whatever its size: a kill during that save loses none, and the
// next start saves each, in the order they were copied, once.
TEST_P(BehindAHeldSave, ACaptureBehindASaveIsOnDiskBeforeThatSaveEnds) {
    twoPairsDuringTheFirstSave();
    QStringList expected{"first", second, "third"};
    expected.sort();
    ASSERT_EVENTUALLY(spooledBodies() == expected);
    EXPECT_TRUE(waitingStore.waiting()) << "spooled only once the first save had ended";
    EXPECT_TRUE(notifications.posted.isEmpty()) << "no toast for a note the store does not hold";

    killAndStartAgain();
    EXPECT_EQ(named(storeAfterRestart.bodies()), named({"first", second, "third"}));
    EXPECT_TRUE(waitingStore.waiting()) << "the killed helper wrote on";
}

// Captures of one millisecond behind a held save, large ones spooled by the
// writer and short ones on the watching thread (which finish first): after
// a kill the next start saves them as they were copied, each once.
TEST_F(SavesOnTheirOwnThread, CapturesOfOneMillisecondSpooledOnTwoThreadsAreRestoredInCopyOrder) {
    secondPairDuringTheFirstSave();
    const qsizetype large = clipboard::CaptureThread::kSpoolOnHandOver + 1;
    const QStringList copied{"first",   "second",  QString(large, u'a'), "short b", QString(large, u'c'),
                             "short d", "short d", QString(large, u'e')};
    for (const QString& body : copied.mid(2)) delegate->createNote(body);
    QStringList sorted = copied;
    sorted.sort();
    ASSERT_EVENTUALLY(spooledBodies() == sorted);

    killAndStartAgain();
    EXPECT_EQ(named(storeAfterRestart.bodies()), named(copied));
}

// A capture too large to be spooled on the watching thread, whose own write
// may still be under way, and another just read: at a quit each is put in
// the spool, the first one too, which its save has not confirmed.
TEST_F(SavesOnTheirOwnThread, AQuitWhileASaveWaitsLeavesEveryCaptureInTheSpool) {
    secondPairDuringTheFirstSave();
    const QString large(clipboard::CaptureThread::kSpoolOnHandOver + 1, u'l');
    doubleCopy(large);
    delegate->capture("just read");
    delegate->keepCapturesOnDisk();
    QStringList bodies = spooledBodies();
    std::replace(bodies.begin(), bodies.end(), large, QStringLiteral("large"));
    EXPECT_EQ(bodies.join(", ").toStdString(), "first, just read, large, second");
    EXPECT_TRUE(waitingStore.waiting());
}

}  // namespace

namespace {

// A capture handed over while what earlier runs left is still being taken
// up (the thread held here by a save) is not taken for one of theirs:
// saved once, with its toast.
TEST(CaptureThread, ACaptureHandedOverBeforeTheSpoolIsTakenUpIsSavedOnce) {
    using clipboard::CaptureSaving;
    const QString folder = clipboard::CaptureSpool::defaultFolder();
    QDir(folder).removeRecursively();
    StoreWaitingOnce store;
    QObject receiver;
    std::vector<CaptureSaving::Shown> shown;
    {
        clipboard::CaptureThread captures(store, clipboard::CaptureSpool(folder), &receiver,
                                          [&](const clipboard::CapturedNote&, CaptureSaving::Shown how) {
                                              shown.push_back(how);
                                          });
        captures.add({"A", 1, "first"});
        ASSERT_EVENTUALLY(store.waiting());
        captures.resumeSpooled();
        captures.add({"B", 2, "second"});
        store.letGo();
        ASSERT_EVENTUALLY(store.bodies().size() >= 2);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(store.bodies().join(", ").toStdString(), "first, second");
    EXPECT_EQ(shown, (std::vector{CaptureSaving::Shown::Toast, CaptureSaving::Shown::Toast}));
    EXPECT_TRUE(clipboard::CaptureSpool(folder).pending().empty());
}

}  // namespace
