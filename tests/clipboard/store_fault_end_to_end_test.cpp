// The real helper on a small disk of its own, against store and disk faults
// made the way a user meets them: another process holding the write lock, a
// file that is no note store, a read-only or full disk, a store removed
// under it. In every case it keeps running, keeps detecting copies, says
// the fault once, and every capture is in the store once the fault is gone.
#include "clipboard/capture_spool.h"
#include "store/note_store_location.h"
#include "tests/clipboard/clipboard_copier.h"
#include "tests/clipboard/helper_process.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <sys/mount.h>

namespace {

using namespace testsupport;

constexpr int kCeilingMs = 30000;  // an outer bound on a loaded machine, not a speed

enum class Fault {
    Busy,
    Garbage,
    Foreign,
    NewerSchema,
    ReadOnlyStoreFile,
    ReadOnlyDiskWithStore,
    ReadOnlyDiskBeforeFirstCapture,
    FullDisk,
    FullDiskBeforeFirstCapture,
    StoreRemoved,
};

struct Row {
    const char* name;
    Fault fault;
    bool storeExists;       // made before the helper starts
    bool spoolWorks;        // the captures can be seen waiting on disk
    bool storeFaultLogged;  // a save is sure to fail
};

void execute(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

int userVersion(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int version = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

void writeFile(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class StoreFault : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        copier_.reset();
        if (locker_.state() != QProcess::NotRunning) {
            locker_.kill();
            locker_.waitForFinished();
        }
        helper_.terminate();
        helper_.waitForFinished(5000);
        if (bound_) ::umount2(store_.c_str(), MNT_DETACH);
    }

    // A double copy the helper is sure to take, however late a loaded
    // machine lets it run. Each copy is read by the helper before the next
    // is made: two copies made before it read the first leave that text
    // unknown, and rightly make no note. And, as a user would, the text is
    // copied again until two copies in a row are at most a second apart on
    // the server's clock, which times them for the helper too.
    void copyTwice(const QString& text) {
        for (int copies = 0; copies < 20; ++copies) {
            ASSERT_TRUE(copier_->copyAndWaitUntilRead(text, kCeilingMs));
            if (copies > 0 && copier_->lastTwoApart() <= clipboard::kOneSecond) return;
        }
        FAIL() << "no two copies of \"" << text.toStdString() << "\" came within a second of each other";
    }

    void makeStore() {
        StoreError error;
        ASSERT_TRUE(NoteStoreContainer::open(store_, &error)) << error.description;
    }

    void applyBeforeStart(SmallDisk& disk) {
        const Row& row = GetParam();
        if (row.storeExists) makeStore();
        switch (row.fault) {
            case Fault::Garbage: writeFile(store_, QByteArray(64 * 1024, 'x')); break;
            case Fault::Foreign:
                QFile::remove(QString::fromStdString(store_));
                execute(store_, "CREATE TABLE recipe(name TEXT); INSERT INTO recipe VALUES('soup');");
                break;
            case Fault::NewerSchema:
                schemaVersion_ = userVersion(store_);
                execute(store_, "PRAGMA user_version=99");
                break;
            case Fault::ReadOnlyStoreFile:
                ASSERT_EQ(::mount(store_.c_str(), store_.c_str(), nullptr, MS_BIND, nullptr), 0);
                bound_ = true;
                ASSERT_EQ(::mount(nullptr, store_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
                break;
            case Fault::ReadOnlyDiskWithStore:
            case Fault::ReadOnlyDiskBeforeFirstCapture: ASSERT_TRUE(disk.setReadOnly(true)); break;
            case Fault::FullDiskBeforeFirstCapture: disk.fill(); break;
            default: break;
        }
    }

    // While the helper runs, before the copies.
    void applyWhileRunning(SmallDisk& disk) {
        switch (GetParam().fault) {
            case Fault::Busy: {
                locker_.start("python3", {"-c", "import sqlite3, sys\n"
                                                "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                "db.execute('BEGIN IMMEDIATE')\n"
                                                "print('locked', flush=True)\n"
                                                "sys.stdin.read()\n",
                                          QString::fromStdString(store_)});
                ASSERT_TRUE(locker_.waitForReadyRead(kCeilingMs));
                break;
            }
            case Fault::FullDisk: disk.fill(); break;
            case Fault::StoreRemoved:
                for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(QString::fromStdString(store_ + suffix));
                break;
            default: break;
        }
    }

    void remove(SmallDisk& disk) {
        switch (GetParam().fault) {
            case Fault::Busy:
                locker_.closeWriteChannel();
                ASSERT_TRUE(locker_.waitForFinished(kCeilingMs));
                break;
            case Fault::Garbage:
            case Fault::Foreign: QFile::remove(QString::fromStdString(store_)); break;
            case Fault::NewerSchema:
                execute(store_, ("PRAGMA user_version=" + std::to_string(schemaVersion_)).c_str());
                break;
            case Fault::ReadOnlyStoreFile:
                ASSERT_EQ(::umount2(store_.c_str(), MNT_DETACH), 0);
                bound_ = false;
                break;
            case Fault::ReadOnlyDiskWithStore:
            case Fault::ReadOnlyDiskBeforeFirstCapture: ASSERT_TRUE(disk.setReadOnly(false)); break;
            case Fault::FullDisk:
            case Fault::FullDiskBeforeFirstCapture: disk.release(); break;
            case Fault::StoreRemoved: break;
        }
    }

    QProcess helper_;
    QByteArray out_;
    QProcess locker_;
    std::unique_ptr<ClipboardCopier> copier_ = std::make_unique<ClipboardCopier>();
    std::string store_;
    bool bound_ = false;
    int schemaVersion_ = 0;
};

TEST_P(StoreFault, HelperRunsOnAndSavesEveryCaptureOnceTheFaultIsGone) {
    const Row& row = GetParam();
    SmallDisk disk(8 * 1024 * 1024);
    if (!disk.available()) GTEST_SKIP() << "no small disk: " << disk.why();
    const QString data = QString::fromStdString(disk.path()) + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    store_ = noteStorePath();
    ASSERT_FALSE(store_.empty());
    if (row.storeExists) QDir().mkpath(clipboard::CaptureSpool::defaultFolder());
    applyBeforeStart(disk);
    if (HasFatalFailure()) return;

    keepOutput(helper_, out_, false);
    helper_.start(helperExecutable(), {});
    ASSERT_TRUE(helper_.waitForStarted());
    ASSERT_TRUE(helperStarted(helper_, out_, kCeilingMs));
    applyWhileRunning(disk);
    if (HasFatalFailure()) return;

    // The first begins with U+FEFF, which must come back as it went in.
    const QStringList texts{QChar(0xFEFF) + QString("%1 first").arg(row.name), QString("%1 second").arg(row.name)};
    for (const QString& text : texts) {
        copyTwice(text);
        if (HasFatalFailure()) return;
    }
    if (row.spoolWorks) {
        const clipboard::CaptureSpool spool(clipboard::CaptureSpool::defaultFolder());
        EXPECT_TRUE(QTest::qWaitFor([&] { return spool.pending().size() == 2; }, kCeilingMs))
            << "both copies detected and kept while the fault lasts";
    }
    ASSERT_EQ(helper_.state(), QProcess::Running);
    // Saves run beside the watching: the fault must have met a save before
    // it goes, or there would be nothing to come back from.
    QByteArray err;
    const auto faultSaid = [&] {
        err += helper_.readAllStandardError();
        return err.contains("The note store cannot be written") || err.contains("The note store is busy");
    };
    if (row.storeFaultLogged) {
        EXPECT_TRUE(QTest::qWaitFor(faultSaid, kCeilingMs)) << "no save met the fault";
    }

    remove(disk);
    if (HasFatalFailure()) return;
    QStringList bodies;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            bodies = noteBodies();
            return bodies.size() == 2;
        },
        kCeilingMs));
    QStringList expected = texts;
    expected.sort();
    bodies.sort();
    EXPECT_EQ(bodies, expected);
    EXPECT_EQ(helper_.state(), QProcess::Running);

    helper_.terminate();
    // Ended, so that its log is whole, with what the sanitizers say at exit.
    EXPECT_TRUE(helper_.waitForFinished(kCeilingMs));
    err += helper_.readAllStandardError();
    const QStringList log = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
    const auto count = [&](const char* words) {
        return std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.contains(words); });
    };
    const auto storeFaultLines = count("The note store cannot be written") + count("The note store is busy");
    EXPECT_EQ(storeFaultLines, row.storeFaultLogged ? 1 : 0) << log.join('\n').toStdString();
    EXPECT_LE(count("kept in memory"), 1) << log.join('\n').toStdString();
    EXPECT_EQ(count("read late"), 0) << "each copy was read before the next was made";
    EXPECT_EQ(count("Error:") + count("Fatal"), 0) << log.join('\n').toStdString();
    // Whatever failed above, the helper's own account of it.
    if (HasFailure()) std::printf("The helper's log:\n%s\n", log.join('\n').toUtf8().constData());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StoreFault,
    ::testing::Values(Row{"Busy", Fault::Busy, true, true, true},
                      Row{"Garbage", Fault::Garbage, true, true, true},
                      Row{"Foreign", Fault::Foreign, true, true, true},
                      Row{"NewerSchema", Fault::NewerSchema, true, true, true},
                      Row{"ReadOnlyStoreFile", Fault::ReadOnlyStoreFile, true, true, true},
                      Row{"ReadOnlyDiskWithStore", Fault::ReadOnlyDiskWithStore, true, false, true},
                      Row{"ReadOnlyDiskBeforeFirstCapture", Fault::ReadOnlyDiskBeforeFirstCapture, false, false, true},
                      Row{"FullDisk", Fault::FullDisk, true, false, true},
                      Row{"FullDiskBeforeFirstCapture", Fault::FullDiskBeforeFirstCapture, false, false, true},
                      Row{"StoreRemoved", Fault::StoreRemoved, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
