// The notes window while another program makes a note store at the path of
// one that was removed: nothing is overwritten, no copy is thrown away
// before the notes are safe, and the note being edited stays open.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "notes_window_fixture.h"
#include "tests/store/store_file_probe.h"
#include "tests/support/event_ceiling.h"
#include "tests/support/eventually.h"

#include <Qsci/qsciscintillabase.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

using StoreFileWindow = testsupport::NotesWindowFixture;

// The store removed, and the helper's new store (one capture) moved to the
// path while the window copies its notes to make it again: linking the copy
// in fails, so every note shown is brought into the helper's store, which
// the window goes on with; the copy goes once they read back from there.
TEST_F(StoreFileWindow, AStoreMadeAtThePathDuringTheCopyGetsEveryNote) {
    {
        // Enough that the copy takes a while.
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 2000; ++i)
            Note::init(*context, QStringLiteral("n%1").arg(i), i, i, QString(4000, u'a'),
                       QStringLiteral("Plain Text"), QString());
        saveContext(*context);
    }
    const std::string path = store->path(), helper = dir->file("helper.sqlite");
    {
        auto other = NoteStoreContainer::open(helper, nullptr);
        ASSERT_TRUE(other);
        auto context = other->newBackgroundContext();
        Note::init(*context, QStringLiteral("capture"), 5000, 5000, QStringLiteral("captured"),
                   QStringLiteral("Plain Text"), QString());
        saveContext(*context);
    }
    ViewController& vc = open();
    vc.model().select(QStringLiteral("n1999"));
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");

    std::atomic<bool> moved = false;
    std::thread mover([&] {
        const std::string copy = path + ".remade-" + std::to_string(::getpid());
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kEventCeilingMs);
        while (!fs::exists(copy) && std::chrono::steady_clock::now() < until) {
        }
        moved = ::rename(helper.c_str(), path.c_str()) == 0;
    });
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    QTest::keyClicks(vc.noteView()->scintillaView(), "y");
    mover.join();
    ASSERT_TRUE(moved);

    // The note being edited stays open with what was typed, and is stored
    // beside the capture.
    ASSERT_TRUE(vc.model().selectedNote());
    EXPECT_EQ(vc.model().selectedNote()->id, QStringLiteral("n1999"));
    const QString typed = "xy" + QString(4000, u'a');
    EXPECT_EQ(vc.model().selectedNote()->body, typed);
    const FileContents now = readFile(path);
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(now.notes.size(), 2001);
    EXPECT_TRUE(now.notes.contains("capture=captured"));
    EXPECT_TRUE(now.notes.contains("n1999=" + typed));
    EXPECT_TRUE(now.notes.contains("n0=" + QString(4000, u'a')));
    // Nothing needed keeping aside, and the copy is gone.
    EXPECT_TRUE(besidePath(path, " (").empty());
    EXPECT_TRUE(besidePath(path, ".remade-").empty());
    EXPECT_TRUE(vc.storeAccess().status().contains(QStringLiteral("another program made a new one")))
        << vc.storeAccess().status().toStdString();
    // The window lists the notes of both.
    EXPECT_EVENTUALLY(vc.model().notes().size() == 2001u);
}

}  // namespace
