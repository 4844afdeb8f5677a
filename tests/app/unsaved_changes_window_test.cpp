// What the notes window does with typed text the store cannot take, when
// the user wants to close or the store cannot be opened at start: no key
// and no closed alert gives it up, closing anyway keeps it in a file that
// the next start saves, and every wait says why and can be quit.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "app/notes/store_wait_box.h"
#include "app/notes/unsaved_changes_file.h"
#include "app/window/main_window.h"
#include "app/window/store_status_banner.h"
#include "platform/paths.h"
#include "lock_holder.h"
#include "notes_window_fixture.h"
#include "tests/support/event_ceiling.h"
#include "tests/support/small_disk.h"

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

namespace {

using testsupport::LockHolder;

class UnsavedChangesWindow : public testsupport::NotesWindowFixture {
protected:
    bool openOnSmallDisk() {
        if (!disk.available()) return false;
        controller.reset();
        store.reset();
        store = NoteStoreContainer::open(disk.path() + "/Quillarium.sqlite", nullptr);
        return store != nullptr;
    }
    testsupport::SmallDisk disk{6 * 1024 * 1024};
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
    EXPECT_EQ(inFile->front().body, typed);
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
        const std::unique_ptr<NoteStoreContainer> opened = NoteStoreAccess::openWaiting(row.path);
        EXPECT_EQ(opened == nullptr, row.quit);
        if (row.quit) {
            EXPECT_TRUE(told.startsWith(QString::fromStdString(row.cause) + "\n")) << told.toStdString();
        }
    }
}

}  // namespace
