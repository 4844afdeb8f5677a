// What the notes window does with typed text the store cannot take, when
// the user wants to close or the store cannot be opened at start: no key
// and no closed alert gives it up, closing anyway keeps it in a file that
// the next start saves, and every wait says why and can be quit.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/store_start.h"
#include "app/notes/store_wait_box.h"
#include "app/notes/unsaved_changes_file.h"
#include "app/window/main_window.h"
#include "app/window/store_status_banner.h"
#include "platform/paths.h"
#include "lock_holder.h"
#include "notes_window_fixture.h"
#include "tests/support/event_ceiling.h"
#include "tests/support/eventually.h"
#include "tests/support/quit_waits.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_flushes.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QRegularExpression>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::LockHolder;
using testsupport::ScopedEnv;

class UnsavedChangesWindow : public testsupport::NotesWindowFixture {
protected:
    bool openOnSmallDisk() {
        if (!disk.available()) return false;
        controller.reset();
        store.reset();
        store = NoteStoreContainer::open(disk.path() + "/Quillarium.sqlite", nullptr);
        return store != nullptr;
    }
    // A window showing note n, seeded first.
    std::unique_ptr<MainWindow> windowOnNoteN() {
        seed({{QStringLiteral("n"), 1000, false}});
        auto window = std::make_unique<MainWindow>(services());
        window->show();
        window->viewController()->model().select(QStringLiteral("n"));
        return window;
    }
    // A window over note n, into which "typed" went while another program
    // holds the store's lock (`holder`); the note's text then in `typed`.
    std::unique_ptr<MainWindow> typeUnderLock() {
        auto window = windowOnNoteN();
        ViewController& vc = *window->viewController();
        holder = std::make_unique<LockHolder>(store->path(), false);
        EXPECT_TRUE(holder->held());
        QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
        typed = *vc.model().notes().front()->body;
        return window;
    }
    testsupport::SmallDisk disk{6 * 1024 * 1024};
    std::unique_ptr<LockHolder> holder;
    QString typed;
};

// Runs the event loop until `done` holds; false when it never does. (Qt's
// QTRY macros report to QTest, which a GoogleTest run never reads.)
template <class Done>
bool waitFor(Done done) {
    QDeadlineTimer ceiling(testsupport::kEventCeilingMs);
    while (!done()) {
        if (ceiling.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

QStringList keptFiles(const std::string& storePath) { return UnsavedChangesFile(storePath).earlierFiles(); }

// The disk fills while a note is being typed into, and the user closes the
// window: it says at once that it waits, and asked again it offers to close.
// Keep Waiting (also what Escape and closing the alert give) keeps the
// window; closing anyway keeps the text in a file on another disk (the
// store's is full), named in the alert, and the next start that can write
// saves it and removes the file.
TEST_F(UnsavedChangesWindow, ClosingOnAFullDiskKeepsTheTextUntilTheNextStartSavesIt) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    seed({{QStringLiteral("n"), 1000, false}});
    auto window = std::make_unique<MainWindow>(services());
    window->resize(1000, 700);
    window->show();
    ViewController& vc = *window->viewController();
    vc.model().select(QStringLiteral("n"));
    disk.fill();
    QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
    ASSERT_TRUE(vc.storeAccess().hasPendingSaves());
    const QString typed = *vc.model().notes().front()->body;

    // The banner: cause first, the one folder at fault, whole at the
    // window's default width.
    const QString cause = "The disk is full: " + QString::fromStdString(disk.path());
    EXPECT_TRUE(window->storeStatusText().startsWith(cause + "\n")) << window->storeStatusText().toStdString();
    auto* banner = window->findChild<StoreStatusBanner*>();
    ASSERT_TRUE(waitFor([&] { return banner->isVisible() && banner->width() == window->width(); }))
        << banner->width();
    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()));

    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->storeStatusText().startsWith("Closing once your changes are saved.\n" + cause));
    EXPECT_TRUE(alerts.requests.empty());

    alerts.answers = {0};
    window->close();
    // Asked once the keys' writes on the writer's thread ended.
    ASSERT_TRUE(waitFor([&] { return !alerts.requests.empty(); }));
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_TRUE(window->isVisible());
    const platform::AlertRequest& asked = alerts.requests.front();
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Keep Waiting", "Close and Save Them Later"}));
    const QStringList kept = keptFiles(store->path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.front().startsWith(QString::fromStdString(platform::xdgStateHome()))) << kept.front().toStdString();
    EXPECT_NE(asked.informativeText.find(kept.front().toStdString()), std::string::npos) << asked.informativeText;

    alerts.answers = {1};
    window->close();
    EXPECT_FALSE(window->isVisible());
    QString error;
    const auto inFile = UnsavedChangesFile::read(kept.front(), &error);
    ASSERT_TRUE(inFile) << error.toStdString();
    ASSERT_EQ(inFile->size(), 1u);
    EXPECT_EQ(inFile->front().note.body, typed);
    window.reset();

    // The next start while the disk is still full keeps it waiting, in a
    // file again; once the disk has room it is saved.
    open();
    EXPECT_TRUE(controller->storeAccess().hasPendingSaves());
    EXPECT_EQ(*controller->model().notes().front()->body, typed);
    controller.reset();
    disk.release();
    open();
    EXPECT_FALSE(controller->storeAccess().hasPendingSaves());
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, typed);
    EXPECT_TRUE(keptFiles(store->path()).isEmpty());
}

// Starting while the store cannot be opened: the box says what is wrong
// (the cause, then the folder or file), stays up, and Quit ends the wait;
// a cause removed while it waits opens the store.
TEST_F(UnsavedChangesWindow, AStartThatWaitsForTheStoreSaysWhyAndCanBeQuit) {
    const std::string base = dir->path();
    const std::string blocked = base + "/a file/Library/Application Support/Quillarium.sqlite";
    QFile(QString::fromStdString(base + "/a file")).open(QIODevice::WriteOnly);
    const std::string held = base + "/held/Quillarium.sqlite";
    std::filesystem::create_directories(base + "/held");
    { ASSERT_TRUE(NoteStoreContainer::open(held, nullptr)); }
    auto holder = std::make_unique<LockHolder>(held, true);
    ASSERT_TRUE(holder->held());

    const struct Row {
        const char* name;
        std::string path;
        std::string cause;
        bool quit;  // else the cause is removed
        std::function<void()> remove;
    } rows[] = {
        {"another process holds the store", held, "Another program is using the note store: " + held, true, {}},
        {"its folder cannot be made", blocked,
         "The folder cannot be made (Not a directory): " + base + "/a file/Library/Application Support", true, {}},
        {"the folder is made possible", blocked, "", false,
         [&] { std::filesystem::remove(base + "/a file"); }},
        {"the other process lets go", held, "", false, [&] { holder.reset(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString told;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<StoreWaitBox*>(widget);
                if (!box || !box->isVisible()) continue;
                told = box->informativeText();
                watch.stop();
                if (row.quit) box->escapeButton()->click();
                else row.remove();
            }
        });
        watch.start(50);
        const std::unique_ptr<NoteStoreContainer> opened = openStoreWaiting(row.path);
        EXPECT_EQ(opened == nullptr, row.quit);
        if (row.quit) {
            EXPECT_TRUE(told.startsWith(QString::fromStdString(row.cause) + "\n")) << told.toStdString();
        }
    }
}


QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// One kept change in the file's own form.
QByteArray keptNote(const QString& id, double modifiedAt, const QString& body, bool stored) {
    return QStringLiteral(R"({"id":"%1","createdAt":1000,"modifiedAt":%2,"body":"%3","language":"Plain Text"%4})")
        .arg(id)
        .arg(modifiedAt)
        .arg(body, stored ? QStringLiteral(R"(,"stored":true)") : QString())
        .toUtf8();
}

// What an earlier run, or someone else, left in "Unsaved Changes" before a
// start. Only what the window could have written is taken up: nothing
// behind a link is read, changed or deleted, a huge file is not read at
// all, and a kept change never goes over newer work or brings back a note
// deleted since: its text becomes a note of its own, and the log says so.
TEST_F(UnsavedChangesWindow, AStartTakesUpOnlyItsOwnFilesAndNeverOverNewerWork) {
    const QString home = QDir::homePath();
    const QString userFile = home + "/Documents/export.json";
    const QByteArray userBytes = "[" + keptNote("n", 9e12, "from the user's export", true) + "]";
    struct Row {
        const char* name;
        std::function<void(const QString& folder)> plant;
        QString body;        // of note "n" after the start
        QStringList others;  // bodies of the other notes after the start
        bool fileStays;      // the planted entry is still there
        const char* logged;
    };
    const Row rows[] = {
        {"a folder that is a link to the user's documents",
         [&](const QString& folder) {
             writeFile(userFile, userBytes);
             ASSERT_TRUE(QFile::link(home + "/Documents", folder));
         },
         "v1 v2-newer-work", {}, true, "(a link, or not a folder of this user's own; it is not used)"},
        {"a link in it to a user's file",
         [&](const QString& folder) {
             writeFile(userFile, userBytes);
             QDir().mkpath(folder);
             ASSERT_TRUE(QFile::link(userFile, folder + "/1-2-3.json"));
         },
         "v1 v2-newer-work", {}, true, "Left in place, not taken up as unsaved changes (a link)"},
        {"a huge sparse file in it",
         [&](const QString& folder) {
             writeFile(folder + "/1-2-3.json", "");
             ASSERT_EQ(::truncate(QFile::encodeName(folder + "/1-2-3.json").constData(), off_t(3) << 30), 0);
         },
         "v1 v2-newer-work", {}, true, "3221225472 bytes, more than it can hold"},
        {"a change older than the stored note",
         [&](const QString& folder) { writeFile(folder + "/1-2-3.json", "[" + keptNote("n", 1000, "v1", true) + "]"); },
         "v1 v2-newer-work", {"v1"}, false, "are older than the note stored since; they are kept as a new note"},
        {"a change to a note deleted since",
         [&](const QString& folder) {
             writeFile(folder + "/1-2-3.json", "[" + keptNote("gone", 1000, "text of gone", true) + "]");
         },
         "v1 v2-newer-work", {"text of gone"}, false, "are to a note deleted since; they are kept as a new note"},
        {"a newer change and a new note",
         [&](const QString& folder) {
             writeFile(folder + "/1-2-3.json", "[" + keptNote("n", 9e12, "kept newer", true) + "," +
                                                   keptNote("fresh", 1000, "new here", false) + "]");
         },
         "kept newer", {"new here"}, false, "are saved in the note store"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetStore();
        QDir(home + "/Documents").removeRecursively();
        QDir(QString::fromStdString(platform::xdgStateHome())).removeRecursively();
        {
            auto context = store->newBackgroundContext();
            Note::init(*context, QStringLiteral("n"), 1000, 2000, QStringLiteral("v1 v2-newer-work"),
                       QStringLiteral("Plain Text"), QString());
            saveContext(*context);
        }
        const QString folder = QString::fromStdString(dir->path()) + "/Unsaved Changes";
        row.plant(folder);
        const QFileInfoList planted = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);

        testing::internal::CaptureStderr();
        open();
        const std::string log = testing::internal::GetCapturedStderr();
        controller.reset();

        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_EQ(storedNote(QStringLiteral("n"))->body, row.body);
        EXPECT_FALSE(storedNote(QStringLiteral("gone")));
        QStringList others;
        auto context = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*context))
            if (note->id != QStringLiteral("n") && note->id != QStringLiteral("fresh")) others << *note->body;
        if (const NotePtr fresh = storedNote(QStringLiteral("fresh"))) others << *fresh->body;
        EXPECT_EQ(others, row.others);
        for (const QFileInfo& entry : planted)
            EXPECT_EQ(QFileInfo::exists(entry.filePath()) || QFileInfo(entry.filePath()).isSymLink(), row.fileStays)
                << entry.filePath().toStdString();
        // Whatever lies behind a link is the user's, untouched.
        if (QFileInfo::exists(userFile)) {
            EXPECT_EQ(readAll(userFile), userBytes);
            EXPECT_EQ(QDir(home + "/Documents").entryList(QDir::Files), QStringList{"export.json"});
        }
    }
}

// A start that finds a file left earlier but can keep the changes nowhere
// (the store's disk is full, the state folder cannot be made): the changes
// are only in memory, which the banner says, and the left file is the only
// copy, so it stays; once the store takes them, it goes, so a later start
// cannot put its older text over what was typed since.
TEST_F(UnsavedChangesWindow, AFileTakenUpGoesOnceSavedAlsoWhenNothingElseCouldKeepIt) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    const testsupport::TempDir elsewhere;
    writeFile(QString::fromStdString(elsewhere.file("a file")), "");
    const ScopedEnv noState("XDG_STATE_HOME", elsewhere.file("a file") + "/state");
    seed({{QStringLiteral("n"), 1000, false}});
    const QString left = QString::fromStdString(disk.path()) + "/Unsaved Changes/1-2-3.json";
    writeFile(left, "[" + keptNote("n", 5000, "kept text", true) + "]");
    disk.fill();
    auto window = std::make_unique<MainWindow>(services());
    window->show();
    NoteStoreAccess& access = window->viewController()->storeAccess();
    ASSERT_TRUE(access.hasPendingSaves());
    EXPECT_TRUE(access.keptChanges().path().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(left));
    EXPECT_NE(window->storeStatusText().indexOf("they are only in memory"), -1) << window->storeStatusText().toStdString();

    disk.release();
    ASSERT_TRUE(waitFor([&] { return !access.hasPendingSaves(); }));
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, QStringLiteral("kept text"));
    EXPECT_FALSE(QFileInfo::exists(left));
}

// Both the store's disk and the state folder's are full: the banner says in
// words that the changes are only in memory, with one path. Asked to close,
// the window keeps them where a signal to end would, in a folder of the
// user's own under the temporary folder, named in the alert and the log;
// closing anyway or ending at SIGTERM leaves them there, and the next start
// saves them. Only where that folder cannot take them either does the alert
// offer to lose them, and say why.
TEST_F(UnsavedChangesWindow, WithBothDisksFullClosingKeepsTheTextWhereTheEndWould) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    testsupport::SmallDisk stateDisk{1024 * 1024};
    ASSERT_TRUE(stateDisk.available()) << stateDisk.why();
    const ScopedEnv state("XDG_STATE_HOME", stateDisk.path());
    seed({{QStringLiteral("n"), 1000, false}});
    const std::string base = std::string("/") + platform::kApplicationGroup + "-" + std::to_string(::getuid());
    enum class End { closeAnyway, signal, temporaryFull };
    for (const End end : {End::closeAnyway, End::signal, End::temporaryFull}) {
        SCOPED_TRACE(end == End::closeAnyway ? "closed anyway" : end == End::signal ? "SIGTERM" : "temporary full");
        const bool nowhere = end == End::temporaryFull;
        const ScopedEnv tmp("TMPDIR", nowhere ? stateDisk.path() : QDir::tempPath().toStdString());
        const ScopedEnv runtime("XDG_RUNTIME_DIR", nowhere ? "" : qgetenv("XDG_RUNTIME_DIR").toStdString());
        if (nowhere) {
            ASSERT_EQ(::mkdir((stateDisk.path() + base).c_str(), 0700), 0);
        }
        auto window = std::make_unique<MainWindow>(services());
        window->show();
        ViewController& vc = *window->viewController();
        vc.model().select(QStringLiteral("n"));
        disk.fill();
        stateDisk.fill();
        QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
        QString typed = *vc.model().notes().front()->body;
        NoteStoreAccess& access = vc.storeAccess();
        ASSERT_TRUE(access.hasPendingSaves());
        // Said once the writer's thread found no place.
        const QString onlyInMemory =
            "The disk is full: " + QString::fromStdString(disk.path()) +
            "\nYour changes are not saved yet, and no file could take them: they are only in memory, until it can be "
            "written (the disks they could be kept on are full).";
        EXPECT_TRUE(waitFor([&] { return window->storeStatusText() == onlyInMemory; }))
            << window->storeStatusText().toStdString();

        alerts.requests.clear();
        alerts.answers = {end == End::signal ? 0 : 1};
        window->close();
        testing::internal::CaptureStderr();
        window->close();
        // Asked once the last places were tried, on the writer's thread.
        ASSERT_TRUE(waitFor([&] { return !alerts.requests.empty(); }));
        ASSERT_EQ(alerts.requests.size(), 1u);
        const platform::AlertRequest& asked = alerts.requests.front();
        const std::string cause = "The disk is full: " + disk.path() + "\n\n";
        if (nowhere) {
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Keep Waiting", "Close and Lose Them"}));
            EXPECT_EQ(asked.informativeText, cause + "They could not be kept in a file either: the disks they could "
                                                     "be kept on are full. If you close now, they are lost.");
            EXPECT_NE(log.find("they could not be kept in a file"), std::string::npos) << log;
            window.reset();
            disk.release();
            stateDisk.release();
            continue;
        }
        EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Keep Waiting", "Close and Save Them Later"}));
        const QRegularExpression said(R"(they are kept in (.*\.json), a folder emptied when the computer restarts,)");
        const QRegularExpressionMatch where = said.match(QString::fromStdString(asked.informativeText));
        ASSERT_TRUE(where.hasMatch()) << asked.informativeText;
        const QString keptIn = where.captured(1);
        const auto bodyInFile = [&] {
            QString error;
            const auto inFile = UnsavedChangesFile::read(keptIn, &error);
            return inFile && inFile->size() == 1 ? inFile->front().note.body : error;
        };
        if (end == End::signal) {
            // Kept waiting: what is typed next follows into the same file.
            QTest::keyClicks(vc.noteView()->scintillaView(), " more");
            typed = *vc.model().notes().front()->body;
            EXPECT_EVENTUALLY(bodyInFile() == typed) << bodyInFile().toStdString();
            access.endNow();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(asked.informativeText.starts_with(cause)) << asked.informativeText;
        EXPECT_TRUE(keptIn.startsWith(QDir::tempPath() + QString::fromStdString(base) + "/")) << keptIn.toStdString();
        EXPECT_NE(log.find("they are kept in " + keptIn.toStdString() + ", a folder emptied"), std::string::npos)
            << log;
        EXPECT_EQ(bodyInFile(), typed);
        window.reset();

        disk.release();
        stateDisk.release();
        open();
        EXPECT_FALSE(controller->storeAccess().hasPendingSaves());
        EXPECT_EQ(storedNote(QStringLiteral("n"))->body, typed);
        EXPECT_FALSE(QFileInfo::exists(keptIn));
        controller.reset();
    }
}

// Every folder full (the store's disk, the state folder's, the temporary
// one): the Close alert never names a copy or a file that does not hold the
// latest words. With the store removed, no copy of it could be kept: closing
// loses the notes and says so. With words typed after the disks filled, the
// unsaved-changes file written before holds older text: the latest are
// said to be only in memory. Closing anyway then ends the program: its end
// tries once more, and it never waits, windowless, for a disk to free up.
TEST_F(UnsavedChangesWindow, WithEveryFolderFullTheCloseAlertPromisesNothingThatIsNotThere) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    testsupport::SmallDisk stateDisk{1024 * 1024};
    ASSERT_TRUE(stateDisk.available()) << stateDisk.why();
    const ScopedEnv state("XDG_STATE_HOME", stateDisk.path());
    const ScopedEnv tmp("TMPDIR", stateDisk.path());
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    const std::string base = std::string("/") + platform::kApplicationGroup + "-" + std::to_string(::getuid());
    ASSERT_EQ(::mkdir((stateDisk.path() + base).c_str(), 0700), 0);
    seed({{QStringLiteral("n"), 1000, false}});
    enum class Row { storeAway, typedAfterTheDisksFilled };
    for (const Row row : {Row::storeAway, Row::typedAfterTheDisksFilled}) {
        SCOPED_TRACE(row == Row::storeAway ? "store away" : "typed after the disks filled");
        auto window = std::make_unique<MainWindow>(services());
        window->show();
        ViewController& vc = *window->viewController();
        vc.model().select(QStringLiteral("n"));
        NoteStoreAccess& access = vc.storeAccess();
        if (row == Row::storeAway) {
            disk.fill();
            stateDisk.fill();
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store->path() + suffix);
            access.fileWatcher().check();
            ASSERT_TRUE(waitFor([&] { return access.storeAway() && !store->followStepUnderWay(); }));
            // Filled once the removed store's log let go of its room.
            disk.fill();
        } else {
            disk.fill();
            QTest::keyClicks(vc.noteView()->scintillaView(), "kept");
            // Written here once the writer's thread is idle: a write of a
            // key before, still under way there, would rename over the
            // older file after the disk filled, and its room would take
            // the latest words.
            access.keepUnsaved();
            ASSERT_TRUE(access.keptChanges().holdsLatest());
            stateDisk.fill();
        }
        QTest::keyClicks(vc.noteView()->scintillaView(), " latest");
        ASSERT_TRUE(waitFor([&] { return !access.keptChanges().why().isEmpty(); }));
        window->close();
        alerts.requests.clear();
        alerts.answers = {row == Row::storeAway ? 1 : 0};
        window->close();
        ASSERT_TRUE(waitFor([&] { return !alerts.requests.empty(); }));
        ASSERT_EQ(alerts.requests.size(), 1u);
        const platform::AlertRequest& asked = alerts.requests.front();
        EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Keep Waiting", "Close and Lose Them"}));
        if (row == Row::storeAway) {
            EXPECT_FALSE(store->keptCopy());
            EXPECT_NE(asked.informativeText.find("No copy of the notes shown could be kept anywhere"), std::string::npos)
                << asked.informativeText;
            ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
            // Had the program's end waited for the store, room given back
            // later lets it end.
            EXPECT_FALSE(testsupport::quitWaited([&] {
                disk.release();
                stateDisk.release();
            })) << "the program's end waited for the store to be written";
        } else {
            const std::string older = access.keptChanges().path().toStdString();
            EXPECT_NE(asked.informativeText.find(older + " holds them as they were before the last change"),
                      std::string::npos)
                << asked.informativeText;
        }
        window.reset();
        controller.reset();
        disk.release();
        stateDisk.release();
        if (row == Row::storeAway) {
            ASSERT_TRUE(openOnSmallDisk());
            seed({{QStringLiteral("n"), 1000, false}});
        }
    }
}

// The store removed while another program makes one at its path, so that
// the notes wait for the keeper (a merge of 100,000 notes fills the disk
// for seconds): Close asked twice, then closing anyway, flushes nothing on
// the window's thread, the words written before or just typed. The alert
// names the unsaved-changes file only once it holds the latest words; until
// then the window answers and the file is written on the writer's thread.
TEST_F(UnsavedChangesWindow, ClosingWhileTheStoreIsAwayFlushesNothingOnTheWindowsThread) {
    for (const bool justTyped : {false, true}) {
        SCOPED_TRACE(justTyped ? "a key typed just before" : "kept before");
        resetStore();
        auto window = windowOnNoteN();
        ViewController& vc = *window->viewController();
        NoteStoreAccess& access = vc.storeAccess();
        const std::string path = store->path();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
        QFile journal(QString::fromStdString(path + "-journal"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write("being made");
        journal.close();
        access.fileWatcher().check();
        ASSERT_TRUE(waitFor([&] { return access.storeAway() && !store->followStepUnderWay(); }));
        QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
        ASSERT_TRUE(waitFor([&] { return access.keptAsClosingLeavesIt(); }));
        if (justTyped) QTest::keyClicks(vc.noteView()->scintillaView(), " more");
        const QString latest = *vc.model().notes().front()->body;

        const int before = flushes::here;
        alerts.requests.clear();
        alerts.answers = {1};
        window->close();
        window->close();
        EXPECT_EQ(alerts.requests.size(), justTyped ? 0u : 1u);
        ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
        EXPECT_EQ(flushes::here, before) << "the window's thread flushed the disk";
        ASSERT_EQ(alerts.requests.size(), 1u);
        const platform::AlertRequest& asked = alerts.requests.front();
        const QString kept = access.keptChanges().path();
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_NE(asked.informativeText.find(kept.toStdString()), std::string::npos) << asked.informativeText;
        QString error;
        const auto inFile = UnsavedChangesFile::read(kept, &error);
        ASSERT_TRUE(inFile && inFile->size() == 1) << error.toStdString();
        EXPECT_EQ(inFile->front().note.body, latest);
        std::filesystem::remove(path + "-journal");
        window.reset();
    }
}

// The store's disk fills while a note is typed into: the unsaved-changes
// file is written on the writer's thread, never the window's, for the keys
// and for closing. Until it holds the words the banner says they are only
// in memory and names no file; the Close alert names the file, which holds
// the latest words.
TEST_F(UnsavedChangesWindow, ASaveOnAFullDiskFlushesNothingOnTheWindowsThread) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    const QString stateHome = QString::fromStdString(platform::xdgStateHome());
    auto window = windowOnNoteN();
    ViewController& vc = *window->viewController();
    NoteStoreAccess& access = vc.storeAccess();
    disk.fill();

    const int before = flushes::here;
    QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
    ASSERT_TRUE(access.hasPendingSaves());
    const QString latest = *vc.model().notes().front()->body;
    const QString told = window->storeStatusText();
    EXPECT_TRUE(told.contains("until a file keeps them (it is being written) they are only in memory"))
        << told.toStdString();
    EXPECT_FALSE(told.contains(stateHome)) << told.toStdString();
    ASSERT_TRUE(waitFor([&] { return access.keptAsClosingLeavesIt(); }));
    EXPECT_FALSE(window->storeStatusText().contains("only in memory")) << window->storeStatusText().toStdString();
    // Named once it holds them.
    EXPECT_TRUE(window->storeStatusText().endsWith("\nYour changes are not saved yet: they are kept in " +
                                                   access.keptChanges().path() + " and saved once it can be written."))
        << window->storeStatusText().toStdString();

    alerts.answers = {1};
    window->close();
    window->close();
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(flushes::here, before) << "the window's thread flushed the disk";
    ASSERT_EQ(alerts.requests.size(), 1u);
    const QString kept = access.keptChanges().path();
    ASSERT_TRUE(kept.startsWith(stateHome)) << kept.toStdString();
    EXPECT_NE(alerts.requests.front().informativeText.find(kept.toStdString()), std::string::npos)
        << alerts.requests.front().informativeText;
    QString error;
    const auto inFile = UnsavedChangesFile::read(kept, &error);
    ASSERT_TRUE(inFile && inFile->size() == 1) << error.toStdString();
    EXPECT_EQ(inFile->front().note.body, latest);
}

// What waits changes while the Close alert is open (here a key reaches the
// note; under a modal alert a retry does): "Close and Save Them Later" has
// the file written again on the writer's thread, never the window's, and the
// window goes once it holds the latest words, without asking again. A
// program that ends while that write runs waits for it and writes the
// latest words itself.
TEST_F(UnsavedChangesWindow, WhatChangedWhileTheCloseAlertWasOpenIsKeptOffTheWindowsThread) {
    if (!openOnSmallDisk()) GTEST_SKIP() << disk.why();
    for (const bool endsAtOnce : {false, true}) {
        SCOPED_TRACE(endsAtOnce ? "the program ends as the write runs" : "the window closes once it is written");
        auto window = windowOnNoteN();
        ViewController& vc = *window->viewController();
        NoteStoreAccess& access = vc.storeAccess();
        disk.fill();
        QTest::keyClicks(vc.noteView()->scintillaView(), "typed");
        ASSERT_TRUE(waitFor([&] { return access.keptAsClosingLeavesIt(); }));
        window->close();

        const int before = flushes::here;
        alerts.requests.clear();
        alerts.answers = {1};
        alerts.whileOpen = [&] { QTest::keyClicks(vc.noteView()->scintillaView(), " more"); };
        window->close();
        alerts.whileOpen = nullptr;
        ASSERT_EQ(alerts.requests.size(), 1u);
        const QString latest = *vc.model().notes().front()->body;
        ASSERT_TRUE(latest.contains(" more"));
        if (endsAtOnce) {
            access.endNow();
        } else {
            EXPECT_EQ(flushes::here, before) << "the window's thread flushed the disk";
            EXPECT_TRUE(window->isVisible());
            ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
            EXPECT_EQ(flushes::here, before) << "the window's thread flushed the disk";
            EXPECT_EQ(alerts.requests.size(), 1u);
        }
        const QString kept = access.keptChanges().path();
        ASSERT_FALSE(kept.isEmpty());
        QString error;
        const auto inFile = UnsavedChangesFile::read(kept, &error);
        ASSERT_TRUE(inFile && inFile->size() == 1) << error.toStdString();
        EXPECT_EQ(inFile->front().note.body, latest);
        // Started over: an empty store, no file left to take up.
        window.reset();
        disk.release();
        const std::string path = store->path();
        for (const QString& file : keptFiles(path)) QFile::remove(file);
        controller.reset();
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
        ASSERT_TRUE(openOnSmallDisk());
    }
}

// Another program holds the store's lock for long while the user closes:
// after a few seconds of it, asking again offers to close and save the
// changes later, from the unsaved-changes file.
TEST_F(UnsavedChangesWindow, ClosingUnderALongLockOffersToSaveLater) {
    auto window = typeUnderLock();
    NoteStoreAccess& access = window->viewController()->storeAccess();
    ASSERT_TRUE(access.hasPendingSaves());

    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitFor([&] { return !access.causeWorthLeaving().isEmpty(); }));
    // The banner names the file once it holds the words.
    ASSERT_TRUE(waitFor([&] { return access.keptAsClosingLeavesIt() && !window->storeStatusText().contains("until a file"); }));
    EXPECT_TRUE(window->storeStatusText().endsWith("\nYour changes are not saved yet: they are kept in " +
                                                   access.keptChanges().path() + " and saved when it is done."))
        << window->storeStatusText().toStdString();
    alerts.answers = {1};
    window->close();
    ASSERT_EQ(alerts.requests.size(), 1u);
    const platform::AlertRequest& asked = alerts.requests.front();
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Keep Waiting", "Close and Save Them Later"}));
    EXPECT_EQ(asked.informativeText.rfind("Another program is using the note store: " + store->path() + "\n\n", 0), 0u)
        << asked.informativeText;
    EXPECT_FALSE(window->isVisible());
    const QStringList kept = keptFiles(store->path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_NE(asked.informativeText.find(kept.front().toStdString()), std::string::npos) << asked.informativeText;
    window.reset();

    holder->stop();
    open();
    EXPECT_FALSE(controller->storeAccess().hasPendingSaves());
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, typed);
    EXPECT_TRUE(keptFiles(store->path()).isEmpty());
}

// A signal to end once the other program let go: the last save goes
// through, and the unsaved-changes file goes with it before the program
// ends, not whenever the writer's thread would get to it.
TEST_F(UnsavedChangesWindow, ALastSaveThatGoesThroughAtTheEndLeavesNoFile) {
    auto window = typeUnderLock();
    NoteStoreAccess& access = window->viewController()->storeAccess();
    ASSERT_TRUE(waitFor([&] { return !access.keptChanges().path().isEmpty(); }));

    holder->stop();
    access.endNow();
    EXPECT_FALSE(access.hasPendingSaves());
    EXPECT_TRUE(access.keptChanges().path().isEmpty()) << access.keptChanges().path().toStdString();
    EXPECT_TRUE(keptFiles(store->path()).isEmpty());
    window.reset();
    EXPECT_EQ(storedNote(QStringLiteral("n"))->body, typed);
}

// A folder that is not there holds nothing to take up and is not told at
// every start; a temporary base that is a link is told, and not read.
TEST(UnsavedChangesFolders, OnlyAFolderThatIsThereButNotOursIsToldAsSkipped) {
    const testsupport::TempDir dir;
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    const std::string tmp = dir.file("tmp");
    std::filesystem::create_directory(tmp);
    qputenv("TMPDIR", tmp.c_str());
    const auto skippedFolders = [&] {
        QStringList skipped;
        UnsavedChangesFile(dir.file("Quillarium.sqlite")).earlierFiles(&skipped);
        return skipped;
    };
    const QStringList none = skippedFolders();
    const std::string elsewhere = dir.file("elsewhere");
    std::filesystem::create_directories(elsewhere + "/Unsaved Changes");
    std::filesystem::create_directory_symlink(
        elsewhere, tmp + "/" + platform::kApplicationGroup + "-" + std::to_string(::getuid()));
    const QStringList linked = skippedFolders();
    qputenv("TMPDIR", tmpBefore);
    EXPECT_TRUE(none.isEmpty()) << none.join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(linked.size(), 1) << linked.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(linked.front().startsWith(QString::fromStdString(tmp))) << linked.front().toStdString();
}

}  // namespace
