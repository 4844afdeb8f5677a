/*
 * Runs a second writer process against the same store file to show that two processes can share
 * it. The tests start the helper program through one fixture method, work on the store from this
 * side, then open new contexts or a raw SQLite connection to see what was really committed. The
 * kill test relies on the helper printing "committed N" lines, which a small parser turns into the
 * number of notes the store must at least hold.
 */
#include "store/note_store.h"
#include "store_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

class TwoProcesses : public StoreFixture {
protected:
    // Returns void because a fatal gtest assertion leaves its function with a bare return. The
    // number n is the count of notes in mode "insert" and the batch size in mode "batches".
    void startWriter(QProcess& process, const char* mode, int n) {
        process.start(QStringLiteral(STORE_TEST_WRITER),
                      {mode, QString::fromStdString(path()), QString::number(n)});
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    }
};

TEST_F(TwoProcesses, ConcurrentInsertsAndEditsAreAllKept) {
    auto store = openStore();
    {
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 20; ++i) addNote(*context, QStringLiteral("parent-%1").arg(i), i);
        saveContext(*context);
    }
    QProcess child;
    startWriter(child, "insert", 1000);

    // Reload and edit the way the notes window does, until the child is done.
    std::map<QString, QString> lastEdit;
    int round = 0;
    bool sawChildMidway = false;
    while (child.state() != QProcess::NotRunning || round < 50) {
        auto context = store->newBackgroundContext();
        const auto notes = fetchNotes(*context);
        // A count strictly between 20 and 1020 proves the overlap: the parent's 20 notes are there
        // and the child's 1000 only in part. The flag lets the child get its line once.
        if (notes.size() > 20 && notes.size() < 1020 && !sawChildMidway) {
            sawChildMidway = true;
            child.write("on\n");
            child.waitForBytesWritten(-1);
        }
        for (const NotePtr& note : notes) {
            // Edits a changing share of the parent's notes. In round 0 the nine-character ids
            // (parent-10 to parent-19) match, in round 1 the eight-character ones, as 1 + 8 = 9,
            // and in round 2 none.
            if (!note->id->startsWith("parent-") || (round + note->id->size()) % 3 != 0) continue;
            note->body = QStringLiteral("edit %1").arg(round);
            note->modifiedAt = 1000 + round;
            lastEdit[*note->id] = *note->body;
        }
        saveContext(*context);
        ++round;
        // Without an event loop QProcess notices the child's end only inside its waitFor calls, so
        // this short wait is also what lets state() change.
        child.waitForFinished(1);
    }
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(sawChildMidway) << "the child never wrote while the parent worked";

    auto check = store->newBackgroundContext();
    const auto notes = fetchNotes(*check);
    EXPECT_EQ(notes.size(), 1020u);
    std::set<QString> childIds;
    for (const NotePtr& note : notes) {
        if (note->id->startsWith("child-")) {
            childIds.insert(*note->id);
        } else if (lastEdit.count(*note->id)) {
            EXPECT_EQ(note->body, lastEdit[*note->id]) << note->id->toStdString();
        }
    }
    EXPECT_EQ(childIds.size(), 1000u);
    EXPECT_FALSE(lastEdit.empty());
}

TEST_F(TwoProcesses, AChildsNoteShowsAfterTheNextFetchNotBefore) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    EXPECT_TRUE(fetchNotes(*context).empty());
    QProcess child;
    startWriter(child, "insert", 1);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0);
    auto fresh = store->newBackgroundContext();
    EXPECT_EQ(ids(fetchNotes(*fresh)), QStringList{"child-0"});
}

// The last match wins, and output without a match gives 0.
long lastCommitted(const QByteArray& output) {
    long last = 0;
    static const QRegularExpression line(QStringLiteral("committed (\\d+)"));
    auto matches = line.globalMatch(QString::fromUtf8(output));
    while (matches.hasNext()) last = matches.next().captured(1).toLong();
    return last;
}

// Reads through plain SQLite, independent of the store's own code. A count that cannot be read
// comes back as -1, and integrity is then set only if the check itself gives a row.
long countNotes(const std::string& path, std::string* integrity) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    long count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM note", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        *integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

TEST_F(TwoProcesses, AWriterKilledMidSaveLosesNothingCommitted) {
    constexpr int kBatch = 50;
    std::mt19937 random(12345);
    long committedBefore = 0;
    for (int kill = 0; kill < 6; ++kill) {
        QProcess child;
        startWriter(child, "batches", kBatch);
        // Wait for a few commits, then kill at an arbitrary moment of a save.
        while (lastCommitted(child.peek(1 << 20)) < 2 * kBatch && child.waitForReadyRead(30000)) {
        }
        // The fixed seed gives the same six delays in each run, from 0 to 19999 microseconds.
        // Where in a save the kill lands still varies.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));
        const long reported = lastCommitted(child.readAllStandardOutput());
        ASSERT_GE(reported, 2 * kBatch);

        // The store opens, is intact, and holds every reported batch, whole.
        {
            auto store = openStore();
            ASSERT_TRUE(store);
        }
        std::string integrity;
        const long count = countNotes(path(), &integrity);
        EXPECT_EQ(integrity, "ok");
        // The count may exceed the reports, since a commit can finish before its line is printed.
        // With 100 reported in the first round, 150 notes pass, but 130 would mean a torn batch.
        EXPECT_GE(count, committedBefore + reported);
        EXPECT_EQ(count % kBatch, 0) << "a save was committed in part";
        committedBefore = count;
    }
}

}  // namespace
