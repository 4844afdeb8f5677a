#include "store/log_checkpointer.h"
#include "store/note_store.h"
#include "store/sqlite_db.h"
#include "store_fixture.h"
#include "sync_count.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

class WriteAheadLog : public StoreFixture {
protected:
    std::uintmax_t logBytes() const {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(path() + "-wal", ignored);
        return ignored ? 0 : size;
    }
    // Every note as another program reads it.
    QStringList describeAll() {
        QStringList notes;
        for (const NotePtr& note : fetchNotes(*openStore()->newBackgroundContext()))
            notes << note->id.value_or("?") + ": " + note->body.value_or("?");
        return notes;
    }
};

// Typing into a 2 MB note saves the whole body on every key; the log must
// neither grow with the number of keys nor stay large once typing stops.
TEST_F(WriteAheadLog, StaysBoundedThroughABurstAndEmptiesWhenIdle) {
    constexpr std::uintmax_t kBound = 8u << 20;
    auto store = openStore();
    auto context = store->newBackgroundContext();
    QString body = QStringLiteral("line of a long note\n").repeated(100000);
    NotePtr note = addNote(*context, "big", 1, body);
    saveContext(*context);

    std::uintmax_t largest = 0;
    for (int key = 0; key < 60; ++key) {
        body.append(QLatin1Char('x'));
        note->body = body;
        note->modifiedAt = 2 + key;
        saveContext(*context);
        largest = std::max(largest, logBytes());
    }
    // Bounded by the checkpoint size, whatever the number of keys.
    EXPECT_LT(largest, 40u << 20) << "the log grows with every key";

    EXPECT_TRUE(store->catchUpWhenIdle());
    EXPECT_LT(logBytes(), kBound);

    // Nothing was lost on the way.
    auto reader = openStore()->newBackgroundContext();
    const auto notes = fetchNotes(*reader);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->body, body);
}

// The commit that fills the log hands the copy to a thread of its own.
TEST_F(WriteAheadLog, ACommitPastTheBoundHasTheLogCopiedOnAnotherThread) {
    using store_detail::Connection;
    StoreError error;
    std::shared_ptr<Connection> writer = Connection::open(path(), &error);
    ASSERT_TRUE(writer) << error.description;
    ASSERT_TRUE(writer->exec("PRAGMA journal_mode=WAL; PRAGMA page_size=4096; CREATE TABLE t(x)", &error))
        << error.description;
    // Frames in the log, as a passive checkpoint on a third connection
    // counts them before copying.
    const auto logFrames = [&] {
        std::unique_ptr<Connection> reader = Connection::open(path(), &error);
        store_detail::Statement frames(*reader, "PRAGMA wal_checkpoint(PASSIVE)", &error);
        return frames.ok() && frames.step(&error) ? frames.integer(1) : -1;
    };
    const auto commit = [&] { ASSERT_TRUE(writer->exec("INSERT INTO t VALUES(randomblob(6000))", &error)); };

    constexpr int kBoundFrames = 32;
    store_detail::LogCheckpointer checkpointer(writer, store_detail::FileId::of(path()), kBoundFrames * 4096);
    for (int row = 0; row < 4; ++row) commit();
    EXPECT_EQ(checkpointer.finished(), 0) << "checkpointed below the bound";

    // Up to the commit that fills the log, then no more: the copy then
    // takes in every frame.
    while (logBytes() < 32 + kBoundFrames * (4096u + 24)) commit();
    for (int wait = 0; wait < 500 && checkpointer.finished() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(checkpointer.finished(), 1);
    // Everything was copied, so the next commit starts the log over.
    commit();
    EXPECT_LT(logFrames(), 8);
}

// Saves that come faster than the thread copies grow the log past twice
// the bound; the commits go on without copying it themselves (a copy
// flushes the disk on the saving thread). Here the thread cannot open the
// file at all, so only a commit could have copied.
TEST_F(WriteAheadLog, ACommitPastTwiceTheBoundLeavesTheCopyToTheThread) {
    using store_detail::Connection;
    testsupport::SyncCount::onThisThread();
    StoreError error;
    std::shared_ptr<Connection> writer = Connection::open(path(), &error);
    ASSERT_TRUE(writer) << error.description;
    ASSERT_TRUE(writer->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA page_size=4096; "
                             "CREATE TABLE t(x)",
                             &error))
        << error.description;
    const auto commit = [&] { ASSERT_TRUE(writer->exec("INSERT INTO t VALUES(randomblob(6000))", &error)); };
    commit();  // the log's start flushes its header
    const int before = testsupport::SyncCount::onThisThread();

    constexpr int kBoundFrames = 32;
    const testsupport::TempDir elsewhere;
    const std::string other = elsewhere.file("other");
    std::ofstream(other) << "another file";
    store_detail::LogCheckpointer checkpointer(writer, store_detail::FileId::of(other), kBoundFrames * 4096);
    for (int row = 0; row < 3 * kBoundFrames; ++row) commit();
    EXPECT_EQ(testsupport::SyncCount::onThisThread(), before) << "a commit copied the log";
    EXPECT_GT(logBytes(), 32 + 2 * kBoundFrames * (4096u + 24)) << "the log was started anew";
    EXPECT_EVENTUALLY(checkpointer.finished() >= 1) << "the thread was never asked";
}

// Once saves pause, the log is copied, emptied and started anew on the
// checkpointer's thread: neither the catch-up nor the keys typed after it
// flush the disk on the window's thread, and nothing typed is lost.
TEST_F(WriteAheadLog, TheIdleCatchUpAndTheKeysAfterItFlushNothingOnTheSavingThread) {
    testsupport::SyncCount::onThisThread();
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr note = addNote(*context, "a", 1, "typed");
    saveContext(*context);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = testsupport::SyncCount::onThisThread();
        std::atomic<bool> done = false;
        store->catchUpSoon([&done] { done = true; });
        ASSERT_EVENTUALLY(done.load());
        // Emptied: at most the one commit that started it again.
        EXPECT_LE(logBytes(), 32u + 65536 + 24);
        for (int key = 0; key < 3; ++key) {
            note->body = note->body.value_or(QString()) + QLatin1Char('x');
            note->modifiedAt = 2 + key;
            saveContext(*context);
        }
        EXPECT_EQ(testsupport::SyncCount::onThisThread(), before) << "the disk was flushed on the saving thread";
    }
    EXPECT_EQ(describeAll(), QStringList{"a: typedxxxxxx"});

    // Caught up again with nothing typed since: the log holds only the
    // commit that started it and is left so, with no commit that would
    // make every reader read the list's order anew.
    std::atomic<bool> done = false;
    store->catchUpSoon([&done] { done = true; });
    ASSERT_EVENTUALLY(done.load());
    StoreError error;
    std::unique_ptr<store_detail::Connection> reader = store_detail::Connection::open(path(), &error);
    ASSERT_TRUE(reader) << error.description;
    const auto readVersion = [&] {
        unsigned version = 0;
        reader->exec("PRAGMA schema_version", &error);
        sqlite3_file_control(reader->handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version);
        return version;
    };
    const unsigned version = readVersion();
    done = false;
    store->catchUpSoon([&done] { done = true; });
    ASSERT_EVENTUALLY(done.load());
    EXPECT_EQ(readVersion(), version) << "the file changed";
}

// Before a run of saves (an import) an emptied log is started on the
// checkpointer's thread, so that the first save does not wait for its
// header to reach the disk; the notes and the file's version stay as they
// were, and saving goes on.
TEST_F(WriteAheadLog, AnEmptiedLogIsStartedOnAnotherThreadWithNothingChanged) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr note = addNote(*context, "a", 1, "kept");
    saveContext(*context);
    ASSERT_TRUE(store->catchUpWhenIdle());
    ASSERT_EQ(logBytes(), 0u) << "emptied";
    const auto fileVersion = [&] {
        StoreError error;
        std::unique_ptr<store_detail::Connection> reader = store_detail::Connection::open(path(), &error);
        store_detail::Statement version(*reader, "PRAGMA user_version", &error);
        return version.ok() && version.step(&error) ? version.integer(0) : -1;
    };
    const auto before = fileVersion();

    store->readyLogSoon();
    ASSERT_TRUE(testsupport::eventually([&] { return logBytes() > 0; }, "the log started"));
    EXPECT_EQ(fileVersion(), before);
    EXPECT_EQ(describeAll(), QStringList{"a: kept"});

    note->body = QStringLiteral("kept, then typed");
    note->modifiedAt = 2;
    saveContext(*context);
    EXPECT_EQ(describeAll(), QStringList{"a: kept, then typed"});
}

// A step that follows the store's file (written again after an rm, merged
// with a backup put back, opened again after its log was removed by hand
// or an I/O fault) empties the open file's log into it before it copies or
// opens, on a thread of its own like the copy, through the log copier's
// connection that still has a removed log open: the thread that looks and
// takes up the outcome flushes nothing, nor does its first save into the
// store followed to, and the save that was only in the log reaches it.
TEST_F(WriteAheadLog, AFileStepFlushesNothingOnTheThreadThatHandsItOver) {
    namespace fs = std::filesystem;
    using Kind = NoteStoreContainer::FileEvent::Kind;
    testsupport::SyncCount::onThisThread();
    const std::string backup = path() + ".backup";
    const struct {
        const char* name;
        std::function<void(NoteStoreContainer&)> change;
        Kind followed;
    } rows[] = {
        {"the store removed", [&](NoteStoreContainer&) { fs::remove(path()); }, Kind::Removed},
        {"a backup put back", [&](NoteStoreContainer&) { fs::rename(backup, path()); }, Kind::Merged},
        {"its log removed", [&](NoteStoreContainer&) { fs::remove(path() + "-wal"); }, Kind::LogRemoved},
        {"an I/O fault",
         [](NoteStoreContainer& store) {
             StoreError error;
             EXPECT_TRUE(store.recover(&error)) << error.description;
         },
         Kind::LogRemoved},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto store = openStore();
        auto context = store->newBackgroundContext();
        NotePtr note = addNote(*context, "a", 1, "saved");
        saveContext(*context);
        // As the window, caught up once after it appeared.
        std::atomic<bool> caughtUp = false;
        store->catchUpSoon([&caughtUp] { caughtUp = true; });
        ASSERT_EVENTUALLY(caughtUp.load());
        StoreError error;
        {
            std::unique_ptr<store_detail::Connection> reader = store_detail::Connection::open(path(), &error);
            ASSERT_TRUE(reader && reader->exec(("VACUUM INTO '" + backup + "'").c_str(), &error)) << error.description;
        }
        note->body = QStringLiteral("typed");
        note->modifiedAt = 2;
        saveContext(*context);  // in the log only

        const int before = testsupport::SyncCount::onThisThread();
        row.change(*store);
        NoteStoreContainer::FileEvent event = store->followFile(&error);
        while (event.kind == NoteStoreContainer::FileEvent::None && store->followStepUnderWay()) {
            store->waitForFollowStep();
            event = store->followFile(&error);
        }
        EXPECT_EQ(event.kind, row.followed) << error.description;
        EXPECT_EQ(testsupport::SyncCount::onThisThread(), before) << "the disk was flushed on the handing thread";
        for (const auto& unsaved : event.unsaved) EXPECT_TRUE(unsaved->saveUnsaved(&error)) << error.description;
        EXPECT_EQ(describeAll(), QStringList{"a: typed"});
        note->body = QStringLiteral("typed after");
        note->modifiedAt = 3;
        saveContext(*context);
        EXPECT_EQ(testsupport::SyncCount::onThisThread(), before) << "the first save after the step flushed the disk";
        context.reset();
        note.reset();
        store.reset();
        EXPECT_EQ(describeAll(), QStringList{"a: typed after"});
        for (const std::string& left : {path(), path() + "-wal", path() + "-shm", backup}) fs::remove(left);
    }
}

// The capture helper's store writes a long save's pages to the log as they
// fill the cache, on every connection it opens, and saves the text whole;
// the window's store keeps them until the commit.
TEST_F(WriteAheadLog, AStoreSetToSpillKeepsDoingSoWhenReopenedAndSavesLongTextsWhole) {
    auto store = openStore();
    EXPECT_FALSE(store->spillsLongSaves());
    store->spillLongSaves();
    StoreError error;
    ASSERT_TRUE(store->reopen(&error)) << error.description;
    EXPECT_TRUE(store->spillsLongSaves()) << "reopening dropped the setting";

    // Several times the page cache, of characters of two, three and four
    // bytes in UTF-8, so that pages are spilled before the commit.
    const QString line = QString::fromUtf8("\xC3\xA9\xED\x95\x9C\xF0\x9F\x98\x80").repeated(100) + u'\n';
    const QString body = line.repeated(10'000);
    auto context = store->newBackgroundContext();
    addNote(*context, "long", 1, body);
    saveContext(*context);
    context.reset();
    store.reset();
    const auto notes = fetchNotes(*openStore()->newBackgroundContext());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes.front()->body.value_or(QString()) == body) << "the long body did not come back as saved";
}

}  // namespace
