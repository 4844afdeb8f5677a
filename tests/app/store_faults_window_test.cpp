// The notes window over a store that another process holds, that fills up,
// turns read-only, or loses the note being typed into: the window runs on,
// and once the fault is removed every typed character is in the store.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "app/notes/store_start.h"
#include "app/notes/unsaved_changes_file.h"
#include "app/window/main_window.h"
#include "store/body_reader.h"
#include "store/derived_tables.h"
#include "store/note_store_location.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"
#include "lock_holder.h"
#include "notes_window_fixture.h"
#include "tests/store/store_file_probe.h"
#include "tests/support/event_ceiling.h"
#include "tests/support/eventually.h"
#include "tests/support/small_disk.h"
#include "tests/support/thread_flushes.h"

#include <Qsci/qsciscintillabase.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>

namespace {

using testsupport::LockHolder;

// Damages the first page of `table` in the file itself, while the window
// has the store open: its log is copied in first, so the damage is read.
void damageInTheFile(const std::string& path, const char* table) {
    runSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    damagePage(path, rootPage(path, table));
}

// While it lives, the first commit on a connection opened meanwhile goes
// through and every later one is rolled back: the file as a kill right
// after that commit leaves it.
class CutAfterTheFirstCommit {
public:
    CutAfterTheFirstCommit() {
        commits() = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&hook));
    }
    ~CutAfterTheFirstCommit() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&hook));
        commits() = -1;
    }
    CutAfterTheFirstCommit(const CutAfterTheFirstCommit&) = delete;
    CutAfterTheFirstCommit& operator=(const CutAfterTheFirstCommit&) = delete;

private:
    static std::atomic<int>& commits() {
        static std::atomic<int> count{-1};
        return count;
    }
    static int hook(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_commit_hook(db, &committing, nullptr);
        return SQLITE_OK;
    }
    static int committing(void*) { return commits() >= 0 && commits()++ >= 1 ? 1 : 0; }
};

class StoreFaultsWindow : public testsupport::NotesWindowFixture {
protected:
    // The store on a small disk of its own, so that it can fill up or turn
    // read-only.
    bool openOnSmallDisk() {
        if (!disk.available()) return false;
        controller.reset();
        store.reset();
        StoreError error;
        store = NoteStoreContainer::open(disk.path() + "/Quillarium.sqlite", &error);
        EXPECT_TRUE(store) << error.description;
        return store != nullptr;
    }
    testsupport::SmallDisk disk{6 * 1024 * 1024};
    // A note "long" of 70,000 characters, its text kept in chunks.
    void addLongNote(double modifiedAt) {
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("long"), 1, modifiedAt, QString(70000, u'x'), QStringLiteral("Plain Text"),
                   QStringLiteral("long"));
        saveContext(*context);
    }
    // Notes "n0" to "n<count-1>", the last modified last.
    void seedNumbered(int count) {
        std::vector<std::tuple<QString, double, bool>> notes;
        for (int i = 0; i < count; ++i) notes.push_back({QStringLiteral("n%1").arg(i), 1000.0 + i, false});
        seed(notes);
    }
    static QByteArray bytesOf(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(StoreFaultsWindow, EveryTypedCharacterIsStoredOnceTheFaultIsRemoved) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    const std::string path = store->path();
    std::unique_ptr<LockHolder> holder;
    const struct Fault {
        const char* name;
        bool atStart;            // in place before the window opens
        const char* status;      // what the window says meanwhile; "" nothing asked
        std::function<void()> apply, remove;
    } faults[] = {
        {"another process writes", false, "",
         [&] { holder = std::make_unique<LockHolder>(path, false); ASSERT_TRUE(holder->held()); },
         [&] { holder.reset(); }},
        {"the disk is full", false, "is full", [&] { disk.fill(); }, [&] { disk.release(); }},
        // A disk with files open for writing cannot be made read-only: the
        // store is opened again, and waited for while the disk is read-only.
        {"the disk is read-only at start", true, "",
         [&] {
             store.reset();
             ASSERT_TRUE(disk.setReadOnly(true));
             QTimer::singleShot(1500, [&] { EXPECT_TRUE(disk.setReadOnly(false)); });
             store = openStoreWaiting(path);
         },
         [] {}},
        {"another process deletes the note", false, "",
         [&] {
             auto other = NoteStoreContainer::open(path, nullptr);
             auto context = other->newBackgroundContext();
             for (const NotePtr& note : fetchNotes(*context)) context->deleteNote(note);
             saveContext(*context);
         },
         [] {}},
    };
    int round = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const QString id = QStringLiteral("n%1").arg(round++);
        controller.reset();
        seed({{id, 1000.0 * round, false}});
        if (fault.atStart) fault.apply();
        ViewController& vc = open();
        vc.model().select(id);
        if (!fault.atStart) fault.apply();

        QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
        // A search finds the unsaved text; the list comes back after it.
        vc.model().search(QStringLiteral("typed"));
        EXPECT_EQ(listedIds(), QStringList{id});
        vc.model().search(QString());
        vc.model().select(id);
        QTest::keyClicks(vc.noteView()->scintillaView(), "!");
        const QString seen = *vc.model().notes().front()->body;
        EXPECT_EQ(QString(seen).remove(QStringLiteral("typed")).remove(u'!'), "body of " + id);
        if (*fault.status) {
            EXPECT_TRUE(vc.storeAccess().status().contains(QString::fromUtf8(fault.status)))
                << vc.storeAccess().status().toStdString();
        }

        fault.remove();
        ASSERT_EVENTUALLY(!vc.storeAccess().hasPendingSaves()) << vc.storeAccess().status().toStdString();
        EXPECT_EVENTUALLY(vc.storeAccess().status().isEmpty()) << vc.storeAccess().status().toStdString();
        const NotePtr stored = storedNote(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->body, seen);
        controller.reset();
        auto context = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*context)) context->deleteNote(note);
        saveContext(*context);
    }
}

// Closing the window while a save waits for the store keeps it open, says
// so, and closes once the save is written.
TEST_F(StoreFaultsWindow, ClosingWaitsForThePendingSave) {
    seed({{QStringLiteral("n"), 1000, false}});
    MainWindow window(services());
    window.show();
    ViewController& vc = *window.viewController();
    vc.model().select(QStringLiteral("n"));
    auto holder = std::make_unique<LockHolder>(store->path(), false);
    ASSERT_TRUE(holder->held());
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");
    ASSERT_TRUE(vc.storeAccess().hasPendingSaves());
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EVENTUALLY(vc.storeAccess().status().contains(QStringLiteral("Another program is using the note store")))
        << vc.storeAccess().status().toStdString();
    holder.reset();
    EXPECT_EVENTUALLY(!window.isVisible()) << window.storeStatusText().toStdString();
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, "xbody of n");
}

// A save that fails on damaged search copies has them made again (on a
// thread of its own, while the window goes on) and then goes through; the
// window says what happened, and search finds the typed text.
TEST_F(StoreFaultsWindow, DamagedSearchCopiesAreMadeAgainAndTheTypedTextSaved) {
    seedNumbered(200);
    const std::string path = store->path();
    store.reset();
    damagePage(path, rootPage(path, "note_search"));
    StoreError error;
    store = NoteStoreContainer::open(path, &error);
    ASSERT_TRUE(store) << error.description;
    {
        MainWindow window(services());
        window.show();
        ViewController& vc = *window.viewController();
        // A new note's search copy is written with it.
        vc.perform(ViewController::Action::addNote);
        QTest::keyClicks(vc.noteView()->scintillaView(), "zebra");
        // The keys were taken before the repair ended: it tells its end
        // through the event loop, which has not run since.
        EXPECT_TRUE(vc.storeAccess().hasPendingSaves());
        EXPECT_FALSE(window.storeStatusText().contains("They were made again")) << window.storeStatusText().toStdString();
        const auto typed = [&] {
            auto context = store->newBackgroundContext();
            for (const NotePtr& note : fetchNotes(*context))
                if (note->body == "zebra") return note->id.value_or(QString());
            return QString();
        };
        // The repair may still be copying the file when the save goes through.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.storeStatusText().contains("They were made again; no note was lost."); },
            testsupport::kEventCeilingMs))
            << window.storeStatusText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !typed().isEmpty(); }, testsupport::kEventCeilingMs));
        vc.model().search(QStringLiteral("zebra"));
        ASSERT_EQ(vc.model().notes().size(), 1u);
        EXPECT_EQ(vc.model().notes().front()->id, typed());
    }
    store.reset();
    EXPECT_EQ(readFile(path).integrity, "ok");
}

// An import file of `count` notes, "i0" to "i<count-1>".
std::string writeImportFile(const std::string& path, int count) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray json = "[";
    for (int i = 0; i < count; ++i)
        json += QStringLiteral(R"(%1{"id":"i%2","createdAt":1000,"modifiedAt":%3,"body":"imported %2","language":"Go"})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(2000 + i)
                    .toUtf8();
    file.write(json + "]");
    return path;
}

int importedStored(const QStringList& ids) {
    return static_cast<int>(std::count_if(ids.begin(), ids.end(), [](const QString& id) { return id.startsWith('i'); }));
}

// An import while another process holds the store waits as one piece of
// work and says so; it ends once the lock is gone and every note is stored,
// never earlier.
TEST_F(StoreFaultsWindow, AnImportUnderAnotherProcesssLockEndsOnceEveryNoteIsStored) {
    seed({{QStringLiteral("n"), 1000, false}});
    filePanels.answers = {writeImportFile(dir->file("in.json"), 300)};
    MainWindow window(services());
    window.show();
    ViewController& vc = *window.viewController();
    auto holder = std::make_unique<LockHolder>(store->path(), false);
    ASSERT_TRUE(holder->held());
    window.action(QStringLiteral("Import from JSON…"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.storeStatusText().contains("Waiting for another program to finish with the note store"); },
        testsupport::kEventCeilingMs))
        << window.storeStatusText().toStdString();
    QTest::qWait(3000);  // the lock lasts a while longer: many tries
    EXPECT_TRUE(vc.exchangeRunning());
    EXPECT_EQ(importedStored(storedIds()), 0);
    holder.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc.exchangeRunning(); }, testsupport::kEventCeilingMs));
    EXPECT_EQ(importedStored(storedIds()), 300);
    EXPECT_EQ(vc.model().notes().size(), 301u);
    EXPECT_TRUE(alerts.requests.empty());
    EXPECT_FALSE(vc.storeAccess().hasPendingSaves());
}

// An import into a store that stops taking notes (a full disk) ends at once,
// telling as many stored as the file holds and how many more wait; those
// are stored once the disk has room.
TEST_F(StoreFaultsWindow, AnImportIntoAFullStoreTellsWhatWasStoredAndWhatWaits) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    filePanels.answers = {writeImportFile(dir->file("in.json"), 300)};
    MainWindow window(services());
    window.show();
    ViewController& vc = *window.viewController();
    disk.fill();
    window.action(QStringLiteral("Import from JSON…"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc.exchangeRunning(); }, testsupport::kEventCeilingMs));
    ASSERT_EQ(alerts.requests.size(), 1u);
    const int stored = importedStored(storedIds());
    const std::string told = alerts.requests[0].informativeText;
    EXPECT_EQ(alerts.requests[0].message,
              stored ? "Not every note could be imported." : "The notes could not be imported.");
    EXPECT_EQ(told.rfind(std::to_string(stored) + " of the file's notes were stored", 0), 0u) << told;
    EXPECT_NE(told.find("is full"), std::string::npos) << told;
    // The file that keeps them is named: it holds them by now.
    const QRegularExpressionMatch waiting =
        QRegularExpression("(\\d+) more are kept in (.+) and saved once").match(QString::fromStdString(told));
    ASSERT_TRUE(waiting.hasMatch()) << told;
    EXPECT_EQ(waiting.captured(2), vc.storeAccess().keptChanges().path());
    QString error;
    const auto inFile = UnsavedChangesFile::read(waiting.captured(2), &error);
    ASSERT_TRUE(inFile) << error.toStdString();
    EXPECT_EQ(inFile->size(), static_cast<size_t>(waiting.captured(1).toInt()));
    EXPECT_NE(told.find("Importing the file again"), std::string::npos) << told;
    disk.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc.storeAccess().hasPendingSaves(); }, testsupport::kEventCeilingMs));
    EXPECT_EQ(importedStored(storedIds()), stored + waiting.captured(1).toInt());
}

// Starting while another process holds the whole store waits for it (an
// exclusive lock can be taken only while no other process has the store
// open).
TEST_F(StoreFaultsWindow, OpeningAStoreHeldByAnotherProcessWaitsForIt) {
    const std::string path = noteStorePath();
    { ASSERT_TRUE(NoteStoreContainer::open(path, nullptr)); }
    LockHolder holder(path, true);
    ASSERT_TRUE(holder.held());
    QTimer::singleShot(1500, [&] { holder.stop(); });
    EXPECT_TRUE(openStoreWaiting(path));
}

// Typing into a store whose search copies of the notes are damaged: what
// was typed is stored, the next search has the copies made again from the
// notes and finds it, and the window says what was mended.
TEST_F(StoreFaultsWindow, TypingIntoDamagedSearchCopiesStoresTheTextAndTellsTheRepair) {
    {
        // Enough notes for the search copies to span pages of their own.
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 300; ++i)
            Note::init(*context, QStringLiteral("n%1").arg(i), 1000.0 + i, 1000.0 + i, QStringLiteral("Straße %1").arg(i),
                       QStringLiteral("Plain Text"), QString());
        saveContext(*context);
    }
    const std::string path = store->path();
    store.reset();
    damagePage(path, rootPage(path, "note_search"));
    store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    MainWindow window(services());
    window.show();
    ViewController& vc = *window.viewController();
    vc.model().select(QStringLiteral("n299"));
    QTest::keyClicks(vc.noteView()->scintillaView(), "typed ");
    ASSERT_EVENTUALLY(storedNote(QStringLiteral("n299"))->body == QStringLiteral("typed Straße 299"));
    // The next search reads the search copies, and has them made again off
    // the window's thread: the list stays as it was until that ends.
    vc.model().search(QStringLiteral("TYPED STRASSE"));
    EXPECT_EQ(vc.model().notes().size(), 300u);
    ASSERT_EVENTUALLY(vc.model().notes().size() == 1u) << vc.model().notes().size();
    EXPECT_EQ(vc.model().notes().front()->id, QStringLiteral("n299"));
    ASSERT_EVENTUALLY(window.storeStatusText().contains(QStringLiteral("search copies")))
        << window.storeStatusText().toStdString();
    const std::string status = window.storeStatusText().toStdString();
    EXPECT_NE(status.find("Part of the note store " + path + " was damaged: the search copies"), std::string::npos)
        << status;
    EXPECT_NE(status.find("no note was lost"), std::string::npos) << status;
    EXPECT_FALSE(vc.storeAccess().hasPendingSaves());
}

// Damage found while the window runs that making the search copies again
// cannot mend (here the notes' own table, read by a search): the window
// stays, says in words that the store is damaged and what to do, and what
// is typed afterwards is kept in the unsaved-changes file, written on the
// writer's thread: until it holds the words they are said to be only in
// memory, and the file is named once it holds them.
TEST_F(StoreFaultsWindow, DamageThatCannotBeMendedKeepsTheWindowAndWhatIsTyped) {
    seedNumbered(50);
    const std::string path = store->path();
    MainWindow window(services());
    window.show();
    ViewController& vc = *window.viewController();
    vc.model().select(QStringLiteral("n7"));
    damageInTheFile(path, "note");
    // Another program's change makes the window read the file anew: the
    // note listed to be folded for search is read from the damaged page.
    runSql(path, "INSERT OR IGNORE INTO note_search_pending(row) SELECT 1");

    vc.model().search(QStringLiteral("body"));
    const std::string told = "The note store " + path + " is damaged";
    ASSERT_EVENTUALLY(window.storeStatusText().toStdString().starts_with(told)) << window.storeStatusText().toStdString();
    EXPECT_TRUE(window.storeStatusText().contains(QStringLiteral("Quit Quillarium and start it again")));

    const int flushesBefore = flushes::here;
    QTest::keyClicks(vc.noteView()->scintillaView(), "typed ");
    EXPECT_TRUE(window.storeStatusText().endsWith(
        QStringLiteral("Your changes are not saved in it yet: until a file keeps them (it is being written) they "
                       "are only in memory.")))
        << window.storeStatusText().toStdString();
    ASSERT_EVENTUALLY(!vc.storeAccess().keptChanges().path().isEmpty());
    const QString kept = vc.storeAccess().keptChanges().path();
    ASSERT_EVENTUALLY(window.storeStatusText().contains("they are kept in " + kept))
        << window.storeStatusText().toStdString();
    EXPECT_TRUE(window.storeStatusText().toStdString().starts_with(told)) << window.storeStatusText().toStdString();
    // The file is rewritten on a thread of its own: the last keys follow.
    const auto keptBody = [&] {
        QString error;
        const auto changes = UnsavedChangesFile::read(kept, &error);
        if (!changes || changes->size() != 1u || changes->front().note.id != QStringLiteral("n7"))
            return "not one change to n7: " + error;
        return changes->front().note.body;
    };
    EXPECT_EVENTUALLY(keptBody() == QStringLiteral("typed body of n7")) << keptBody().toStdString();
    EXPECT_EQ(flushes::here, flushesBefore) << "the window's thread flushed the disk";
    EXPECT_TRUE(window.isVisible());
}

// Whether file modes bind this process: root with the right to override
// them writes a read-only file.
bool fileModesBind(const std::string& folder) {
    const std::string probe = folder + "/mode-probe";
    const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (made >= 0) ::close(made);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return fd < 0;
}

// Runs this one test again in a process that may not override file modes
// (as the same user, so in the same isolated folders); false with *why
// when that right cannot be dropped here.
bool runWithoutOverridingFileModes(const char* test, std::string* why) {
    const QStringList drop{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QStringLiteral("--")};
    QProcess probe;
    probe.start(QStringLiteral("setpriv"), drop + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *why = "file modes do not bind this user, and setpriv cannot drop the right to override them: " +
               (probe.error() == QProcess::FailedToStart ? std::string("setpriv is not installed")
                                                         : probe.readAllStandardError().trimmed().toStdString());
        return false;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILL_FILE_MODES_BIND"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("setpriv"), drop + QStringList{QCoreApplication::applicationFilePath(),
                                                               QStringLiteral("--gtest_filter=") + test});
    EXPECT_TRUE(child.waitForFinished(240000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    return true;
}

// The store file read-only when the window opens (the folder writable):
// SQLite opens it read-only and makes its log files read-only too. The
// window says so, keeps what is typed, and saves it once the store file
// alone is made writable again. As root the test runs itself again without
// the right to override file modes.
TEST_F(StoreFaultsWindow, AReadOnlyStoreFileIsToldAndSavedOnceItIsWritable) {
    if (!fileModesBind(dir->path())) {
        ASSERT_EQ(std::getenv("QUILL_FILE_MODES_BIND"), nullptr) << "file modes still do not bind";
        std::string why;
        if (!runWithoutOverridingFileModes("StoreFaultsWindow.AReadOnlyStoreFileIsToldAndSavedOnceItIsWritable", &why))
            GTEST_SKIP() << why;
        return;
    }
    const std::string path = dir->path() + "/Quillarium.sqlite";
    controller.reset();
    store.reset();
    store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    seed({{QStringLiteral("n"), 1000, false}});
    store.reset();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    ViewController& vc = open();
    EXPECT_TRUE(vc.storeAccess().status().contains(QStringLiteral("read-only"))) << vc.storeAccess().status().toStdString();
    vc.model().select(QStringLiteral("n"));
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");
    EXPECT_TRUE(vc.storeAccess().hasPendingSaves());
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EVENTUALLY(!vc.storeAccess().hasPendingSaves()) << vc.storeAccess().status().toStdString();
    EXPECT_TRUE(vc.storeAccess().status().isEmpty()) << vc.storeAccess().status().toStdString();
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, "xbody of n");

    // A read-only folder cannot take the log files: starting waits, naming
    // the folder, and opens once it is writable.
    controller.reset();
    store.reset();
    const std::string parent = path.substr(0, path.rfind('/'));
    EXPECT_EQ(storeWriteProblem(path), "");
    ASSERT_EQ(::chmod(parent.c_str(), 0555), 0);
    EXPECT_EQ(storeWriteProblem(path), "The folder is read-only: " + parent);
    QTimer::singleShot(1500, [&] { EXPECT_EQ(::chmod(parent.c_str(), 0755), 0); });
    store = openStoreWaiting(path);
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, "xbody of n");
}

// A store whose notes cannot be listed at start is told as damaged, with
// its path, and offered to be kept aside: quitting leaves it as it was;
// taking the offer opens the window over a new store with the notes that
// still read, saying where the damaged file is kept.
TEST_F(StoreFaultsWindow, ADamagedStoreIsOfferedToBeKeptAsideForANewOne) {
    seed({{QStringLiteral("short"), 1000, false}});
    addLongNote(2);
    const std::string path = store->path();
    controller.reset();
    store.reset();
    damagePage(path, rootPage(path, "note"));
    const auto bytes = [&] { return bytesOf(path); };
    const QByteArray damaged = bytes();
    std::string notice;

    alerts.answer = 0;
    EXPECT_FALSE(openStoreWaiting(path, &alerts, &notice));
    ASSERT_EQ(alerts.requests.size(), 1u);
    const platform::AlertRequest& offer = alerts.requests.front();
    EXPECT_NE(offer.informativeText.find(path), std::string::npos) << offer.informativeText;
    EXPECT_NE(offer.informativeText.find("damaged"), std::string::npos) << offer.informativeText;
    EXPECT_EQ(offer.buttons, (std::vector<std::string>{"Quit", "Keep It Aside and Start a New Store"}));
    EXPECT_EQ(bytes(), damaged);

    alerts.answer = 1;
    store = openStoreWaiting(path, &alerts, &notice);
    ASSERT_TRUE(store);
    EXPECT_EQ(alerts.requests.size(), 2u);
    NotesWindowServices withNotice = services();
    withNotice.storeNotice = notice;
    auto window = std::make_unique<MainWindow>(withNotice);
    window->show();
    QStringList listed;
    for (const NotePtr& note : window->viewController()->model().notes()) listed.append(*note->id);
    EXPECT_EQ(listed, QStringList{QStringLiteral("long")});
    const std::string status = window->storeStatusText().toStdString();
    EXPECT_NE(status.find("kept as " + path + " (damaged "), std::string::npos) << status;
    EXPECT_NE(status.find("with the 1 note that could be read (1 note could not be read)"), std::string::npos)
        << status;
    const std::string keptAt = status.substr(status.find(path), status.size() - 1 - status.find(path));
    QFile kept(QString::fromStdString(keptAt));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << keptAt;
    EXPECT_EQ(kept.readAll(), damaged);

    // The new store opens as any other: nothing more is asked.
    window->close();
    window.reset();  // before the store it reads
    store.reset();
    EXPECT_TRUE(openStoreWaiting(path, &alerts, &notice));
    EXPECT_EQ(alerts.requests.size(), 2u);
}

// A repair an older version cut between its two commits left the search
// copies' table gone from the schema, its damaged pages owned by none. The
// window starts on it, takes what is typed, and the search finds it once
// the table is made again; SQLite then finds the file whole.
TEST_F(StoreFaultsWindow, ARepairCutBetweenItsCommitsLeavesTheWindowSavingAndSearching) {
    seedNumbered(200);
    const std::string path = store->path();
    controller.reset();
    store.reset();
    damagePage(path, rootPage(path, "note_search"));
    runSql(path, "PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name = 'note_search';");
    std::string notice;
    store = openStoreWaiting(path, &alerts, &notice);
    ASSERT_TRUE(store);
    EXPECT_TRUE(alerts.requests.empty());
    ViewController& vc = open();
    vc.perform(ViewController::Action::addNote);
    QTest::keyClicks(vc.noteView()->scintillaView(), "zebra");
    vc.model().search(QStringLiteral("zebra"));
    ASSERT_EVENTUALLY(vc.model().notes().size() == 1u) << vc.model().notes().size();
    EXPECT_EQ(*vc.model().notes().front()->body, QStringLiteral("zebra"));
    ASSERT_EVENTUALLY(!vc.storeAccess().hasPendingSaves()) << vc.storeAccess().status().toStdString();
    controller.reset();
    store.reset();
    const FileContents file = readFile(path);
    EXPECT_EQ(file.integrity, "ok");
    EXPECT_EQ(file.notes.size(), 201);
}

// The list's index names a note its table lacks (a file mended by hand, a
// disk that dropped a write): damage like any other, offered at start to be
// kept aside, never a fatal error; the notes the table holds come over.
TEST_F(StoreFaultsWindow, AnIndexNamingAMissingNoteIsOfferedNeverFatal) {
    seed({{QStringLiteral("gone"), 1000, false}, {QStringLiteral("kept"), 2000, false}});
    const std::string path = store->path();
    controller.reset();
    store.reset();
    deleteBehindTheIndex(path, "gone");
    std::string notice;
    alerts.answer = 0;
    EXPECT_FALSE(openStoreWaiting(path, &alerts, &notice));
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests.front().message, "The note store is damaged");

    alerts.answer = 1;
    store = openStoreWaiting(path, &alerts, &notice);
    ASSERT_TRUE(store);
    QStringList listed;
    for (const NotePtr& note : fetchNotes(*store->newBackgroundContext())) listed.append(*note->id);
    EXPECT_EQ(listed, QStringList{QStringLiteral("kept")});
    EXPECT_NE(notice.find("kept as " + path + " (damaged "), std::string::npos) << notice;
}

// A repair of damaged search copies cut short (a kill, the program ending)
// is finished by the next start before the window opens: nothing is
// offered, SQLite finds the file whole and the search finds every note.
TEST_F(StoreFaultsWindow, ARepairCutShortIsFinishedByTheNextStart) {
    const struct Cut {
        const char* name;
        std::function<void(const std::string& path)> leave;
    } cuts[] = {
        // Its pages still to be given back.
        {"after its transaction",
         [](const std::string& path) {
             StoreError error;
             auto connection = store_detail::Connection::open(path, &error);
             ASSERT_TRUE(connection) << error.description;
             ASSERT_TRUE(store_detail::replaceDerivedTables(*connection, {"note_search"}, &error)) << error.description;
         }},
        {"after its first commit",
         [](const std::string& path) {
             const CutAfterTheFirstCommit cut;
             StoreError error;
             NoteStoreContainer::remakeDamagedDerivedDataAt(path, &error);
         }},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        resetStore();
        seedNumbered(200);
        const std::string path = store->path();
        controller.reset();
        store.reset();
        damagePage(path, rootPage(path, "note_search"));
        cut.leave(path);
        std::string notice;
        alerts.requests.clear();
        store = openStoreWaiting(path, &alerts, &notice);
        ASSERT_TRUE(store);
        EXPECT_TRUE(alerts.requests.empty());
        EXPECT_FALSE(store->repairLeftUnfinished());
        EXPECT_EQ(readFile(path).integrity, "ok");
        EXPECT_EQ(fetchNotes(*store->newBackgroundContext(), QStringLiteral("n1")).size(), 111u);
    }
}

// Damage that leaves the notes listed but the open note's text not savable
// (the page of its chunks): the window keeps what is typed and says to
// start again, and the next start offers to keep the file aside. Quit
// leaves it as it was; taking the offer stores what was typed in the new
// store.
TEST_F(StoreFaultsWindow, DamageThatLeavesTheListReadableIsOfferedAtTheNextStart) {
    seed({{QStringLiteral("short"), 2000, false}});
    addLongNote(1000);
    const std::string path = store->path();
    {
        MainWindow window(services());
        window.show();
        ViewController& vc = *window.viewController();
        vc.model().select(QStringLiteral("long"));
        damageInTheFile(path, "note_chunk");
        QTest::keyClicks(vc.noteView()->scintillaView(), "typed ");
        const std::string told = "The note store " + path + " is damaged";
        ASSERT_EVENTUALLY(window.storeStatusText().toStdString().starts_with(told))
            << window.storeStatusText().toStdString();
        EXPECT_TRUE(window.storeStatusText().contains(QStringLiteral("start it again: it then offers to keep")))
            << window.storeStatusText().toStdString();
        // Kept on a thread of its own: the last keys follow.
        const auto keptBody = [&] {
            const QString kept = vc.storeAccess().keptChanges().path();
            QString error;
            const auto changes = kept.isEmpty() ? std::nullopt : UnsavedChangesFile::read(kept, &error);
            return changes && changes->size() == 1u ? changes->front().note.body : QString();
        };
        ASSERT_EVENTUALLY(keptBody().startsWith(QStringLiteral("typed x")));
    }
    store.reset();
    alerts.requests.clear();

    const auto bytes = [&] { return bytesOf(path); };
    const QByteArray damaged = bytes();
    std::string notice;
    alerts.answer = 0;
    EXPECT_FALSE(openStoreWaiting(path, &alerts, &notice));
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests.front().message, "The note store is damaged");
    EXPECT_EQ(bytes(), damaged);

    alerts.answer = 1;
    store = openStoreWaiting(path, &alerts, &notice);
    ASSERT_TRUE(store);
    ViewController& next = open();
    ASSERT_EVENTUALLY(!next.storeAccess().hasPendingSaves()) << next.storeAccess().status().toStdString();
    const auto typed = [&] {
        for (const QString& note : readFile(path).notes)
            if (note.contains(QStringLiteral("=typed x"))) return true;
        return false;
    };
    EXPECT_EVENTUALLY(typed()) << readFile(path).notes.join(u' ').left(300).toStdString();
    EXPECT_EQ(readFile(path).integrity, "ok");
}

// Damage at start costs what is damaged: a file whose first page is
// garbage is offered to be kept aside like any store whose notes cannot be
// listed (quitting leaves it as it was); one note's damaged text opens the
// window, that note reading as unreadable and the others as they are.
TEST_F(StoreFaultsWindow, DamageAtStartCostsWhatIsDamaged) {
    seed({{QStringLiteral("short"), 2000, false}});
    addLongNote(1000);
    const std::string path = store->path();
    controller.reset();
    store.reset();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::copy_file(path, folder / "seed");
    const auto bytes = [&] { return bytesOf(path); };
    const struct Row {
        const char* name;
        std::function<void()> damage;
        bool offered;
    } rows[] = {
        {"garbage over the first page's header",
         [&] {
             QFile file(QString::fromStdString(path));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(100, 'Z'));
         },
         true},
        {"one note's text damaged", [&] { damagePage(path, rootPage(path, "note_chunk")); }, false},
        // Nothing is folded into it before the user answers.
        {"the order of the notes damaged, with notes waiting to be folded",
         [&] {
             runSql(path, "INSERT OR IGNORE INTO note_search_pending(row) SELECT row FROM note");
             damagePage(path, rootPage(path, "note_order"));
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(path);
        std::filesystem::copy_file(folder / "seed", path);
        row.damage();
        const QByteArray damaged = bytes();
        alerts.requests.clear();
        alerts.answer = 0;
        std::string notice;
        store = openStoreWaiting(path, &alerts, &notice);
        EXPECT_EQ(store == nullptr, row.offered);
        if (row.offered) {
            ASSERT_EQ(alerts.requests.size(), 1u);
            EXPECT_EQ(alerts.requests[0].message, "The note store is damaged");
            EXPECT_EQ(bytes(), damaged);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "a file was kept aside";
            continue;
        }
        ASSERT_TRUE(store);
        EXPECT_TRUE(alerts.requests.empty());
        ViewController& vc = open();
        EXPECT_EQ(listedIds(), (QStringList{"short", "long"}));
        vc.model().select(QStringLiteral("long"));
        EXPECT_EQ(vc.noteView()->controlledValue(), QString::fromLatin1(store_detail::BodyReader::kUnreadableBody));
        vc.model().select(QStringLiteral("short"));
        EXPECT_EQ(vc.noteView()->controlledValue(), QStringLiteral("body of short"));
        controller.reset();
        store.reset();
    }
}

}  // namespace
