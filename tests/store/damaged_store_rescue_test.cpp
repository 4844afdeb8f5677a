// A store whose notes cannot be read as a whole is kept aside, untouched,
// and a new store gets every note that can still be read from it.
#include "store/damaged_store_rescue.h"
#include "store/note_store.h"
#include "store_file_probe.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

QByteArray bytesOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A leaf page of the note table past the first, found through SQLite's own
// page statistics.
int noteLeafPage(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'note' AND pagetype = 'leaf' ORDER BY path"
                       " LIMIT 1 OFFSET 1", -1, &select, nullptr);
    const int page = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0;
    sqlite3_finalize(select);
    sqlite3_close(db);
    return page;
}

TEST(DamagedStoreRescue, KeepsTheFileAsideAndMovesEveryNoteThatReads) {
    const struct Case {
        const char* name;
        int shortNotes;
        std::function<void(const std::string&)> damage;
        int moved, unreadable;  // -1: some, but not all
        int unsaved = 0;        // -1: some
        long room = 0;          // bytes its small disk has left for the new store; 0: no small disk
    } cases[] = {
        // The short notes live on the table's only page; the long one's
        // text is in its chunks, its dates and id in the order index.
        {"garbage on the note table's root page", 5,
         [](const std::string& path) { damagePage(path, rootPage(path, "note")); }, 1, 5},
        {"garbage on one leaf page of many", 400,
         [](const std::string& path) {
             const int leaf = noteLeafPage(path);
             ASSERT_GT(leaf, 0);
             damagePage(path, leaf);
         },
         -1, -1},
        {"garbage over the header", 5,
         [](const std::string& path) {
             QFile file(QString::fromStdString(path));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(100, 'Z'));
         },
         6, 0},
        {"no damage", 5, [](const std::string&) {}, 6, 0},
        // Read whole, but the disk fills while the new store takes them:
        // those notes are not counted among the ones that could not be read.
        {"a disk that fills during the rescue", 400, [](const std::string&) {}, -1, 0, -1, 2 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir temporary;
        std::optional<testsupport::SmallDisk> disk;
        std::string folder = temporary.path();
        if (c.room) {
            disk.emplace(64 << 20);
            if (!disk->available()) {
                std::printf("skipped \"%s\": %s\n", c.name, disk->why().c_str());
                continue;
            }
            folder = disk->path() + "/store";
            std::filesystem::create_directory(folder);
        }
        const std::string path = folder + "/Quillarium.sqlite";
        QStringList written;
        {
            StoreError error;
            auto store = NoteStoreContainer::open(path, &error);
            ASSERT_TRUE(store) << error.description;
            auto context = store->newBackgroundContext();
            NotePtr pinned = Note::init(*context, QStringLiteral("long"), 1, 2, QString(70000, u'x') + "end",
                                        QStringLiteral("Swift"), QStringLiteral("Long"));
            pinned->pinned = true;
            written.append("long=" + *pinned->body);
            for (int i = 0; i < c.shortNotes; ++i) {
                const QString id = QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'));
                const QString body = QStringLiteral("note %1 ").arg(i) + QString(1000, u'y');
                Note::init(*context, id, 10 + i, 10 + i, body, QStringLiteral("Plain Text"), id);
                written.append(id + "=" + body);
            }
            saveContext(*context);
        }  // closing copies the log into the file
        c.damage(path);
        const QByteArray damaged = bytesOf(path);
        if (disk) disk->fill(c.room);

        StoreError error;
        const std::optional<StoreRescue> rescue = rescueDamagedStore(path, &error);
        ASSERT_TRUE(rescue) << error.description;

        EXPECT_EQ(bytesOf(rescue->keptAt), damaged);
        EXPECT_TRUE(rescue->keptAt.starts_with(path + " (damaged ")) << rescue->keptAt;
        // Only the new store and the kept file with its logs are left.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().string();
            EXPECT_TRUE(name.starts_with(path)) << name;
            EXPECT_EQ(name.find("mended"), std::string::npos) << name;
        }
        EXPECT_EQ(rescue->moved + rescue->unreadable + rescue->unsaved, c.shortNotes + 1);
        const auto expectCount = [](int told, int expected) {
            if (expected >= 0) {
                EXPECT_EQ(told, expected);
            } else {
                EXPECT_GT(told, 0);
            }
        };
        expectCount(rescue->moved, c.moved);
        expectCount(rescue->unreadable, c.unreadable);
        expectCount(rescue->unsaved, c.unsaved);
        if (c.unsaved) {
            EXPECT_TRUE(rescue->unsavedWhy.starts_with("The disk is full")) << rescue->unsavedWhy;
        }
        // What is read back below needs room for the store's log.
        if (disk) disk->release();
        const FileContents fresh = readFile(path);
        EXPECT_EQ(fresh.integrity, "ok");
        EXPECT_EQ(fresh.notes.size(), rescue->moved);
        for (const QString& note : fresh.notes) EXPECT_TRUE(written.contains(note)) << note.left(40).toStdString();
        EXPECT_TRUE(fresh.notes.contains(written.front()));  // the long note reads in every case

        // What the window reads of the new store, pinned first.
        auto store = NoteStoreContainer::open(path, &error);
        ASSERT_TRUE(store) << error.description;
        const std::vector<NotePtr> notes = fetchNotes(*store->newBackgroundContext());
        ASSERT_EQ(static_cast<int>(notes.size()), rescue->moved);
        EXPECT_TRUE(notes.front()->pinned);
        EXPECT_EQ(notes.front()->modifiedAt, 2);
        EXPECT_EQ(notes.front()->body->size(), 70003);
        // Where its row reads, title and language come along.
        if (c.unreadable == 0) {
            EXPECT_EQ(notes.front()->language, QStringLiteral("Swift"));
        }
    }
}

// A store left by a program that was killed holds its last saves in its
// log. The rescue reads them, with a note that begins with U+FEFF exactly as
// written, and leaves the kept file and its log byte for byte as they were.
TEST(DamagedStoreRescue, ReadsTheLastSavesFromTheLogAndNeverWritesTheKeptFiles) {
    testsupport::TempDir dir;
    const std::string live = dir.file("live.sqlite");
    const std::string path = dir.file("Quillarium.sqlite");
    const QString marked = QChar(0xFEFF) + QStringLiteral("begins with a byte order mark");
    {
        StoreError error;
        auto store = NoteStoreContainer::open(live, &error);
        ASSERT_TRUE(store) << error.description;
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 400; ++i)
            Note::init(*context, QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), 10 + i, 10 + i,
                       QString(1000, u'y'), QStringLiteral("Plain Text"), QString());
        saveContext(*context);
    }
    int leaf = 0;
    {
        StoreError error;
        auto store = NoteStoreContainer::open(live, &error);
        ASSERT_TRUE(store) << error.description;
        leaf = noteLeafPage(live);
        ASSERT_GT(leaf, 0);
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("last"), 5000, 5000, marked, QStringLiteral("Plain Text"), QString());
        saveContext(*context);
        // The files as a kill leaves them: the last save only in the log.
        std::filesystem::copy_file(live, path);
        std::filesystem::copy_file(live + "-wal", path + "-wal");
    }
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    damagePage(path, leaf);
    const auto sha256 = [](const std::string& file) {
        return QCryptographicHash::hash(bytesOf(file), QCryptographicHash::Sha256).toHex().toStdString();
    };
    const std::string file = sha256(path), log = sha256(path + "-wal");

    StoreError error;
    const std::optional<StoreRescue> rescue = rescueDamagedStore(path, &error);
    ASSERT_TRUE(rescue) << error.description;
    EXPECT_GT(rescue->unreadable, 0);
    EXPECT_EQ(sha256(rescue->keptAt), file);
    EXPECT_EQ(sha256(rescue->keptAt + "-wal"), log);

    auto store = NoteStoreContainer::open(path, &error);
    ASSERT_TRUE(store) << error.description;
    const std::vector<NotePtr> notes = fetchNotes(*store->newBackgroundContext());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front()->id, QStringLiteral("last"));
    EXPECT_EQ(notes.front()->body, marked);
}

// The kept file moves with its log files or not at all: where the kept
// name's -shm is already another file's (a folder here), that name is passed
// over, the three files move together to the next, and what held the name
// is left as it was.
TEST(DamagedStoreRescue, MovesTheFileWithItsLogsToANameFreeForAllThree) {
    testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.sqlite");
    {
        StoreError error;
        auto store = NoteStoreContainer::open(path, &error);
        ASSERT_TRUE(store) << error.description;
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("n"), 10, 10, QStringLiteral("kept"), QStringLiteral("Plain Text"),
                   QString());
        saveContext(*context);
        // The files as a kill leaves them, log and shared memory included.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::copy_file(path + suffix, dir.file(std::string("copy") + suffix));
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path + suffix);
        std::filesystem::rename(dir.file(std::string("copy") + suffix), path + suffix);
    }
    const QByteArray log = bytesOf(path + "-wal");
    ASSERT_FALSE(log.isEmpty());
    ASSERT_TRUE(std::filesystem::exists(path + "-shm"));
    // The names of the next seconds, their -shm taken.
    std::vector<std::string> taken;
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second < 30; ++second) {
        const std::string stamp = now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString();
        taken.push_back(path + " (damaged " + stamp + ")-shm");
        std::filesystem::create_directory(taken.back());
    }

    StoreError error;
    const std::optional<StoreRescue> rescue = rescueDamagedStore(path, &error);
    for (const std::string& name : taken) {
        EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
        const std::string base = name.substr(0, name.size() - 4);
        EXPECT_FALSE(std::filesystem::exists(base)) << base;
        EXPECT_FALSE(std::filesystem::exists(base + "-wal")) << base;
    }
    ASSERT_TRUE(rescue) << error.description;
    EXPECT_TRUE(rescue->keptAt.ends_with(" 2)")) << rescue->keptAt;
    EXPECT_EQ(bytesOf(rescue->keptAt + "-wal"), log);
    // SQLite's shared index of the log, which a reader rebuilds.
    EXPECT_TRUE(std::filesystem::is_regular_file(rescue->keptAt + "-shm"));
    EXPECT_EQ(rescue->moved, 1);
}

}  // namespace
