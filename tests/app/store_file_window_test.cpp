// The notes window while another program makes a note store at the path of
// one that was removed: nothing is overwritten, nothing is counted as saved
// in the removed file, no copy is thrown away before the notes are safe,
// and the note being edited stays open.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "lock_holder.h"
#include "notes_window_fixture.h"
#include "tests/store/store_file_probe.h"
#include "tests/support/eventually.h"

#include <Qsci/qsciscintillabase.h>

#include <QDateTime>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using StoreFileWindow = testsupport::NotesWindowFixture;

// The store removed while another program makes one at the path (an empty
// file and its journal): the window waits, saving nothing into the removed
// file. Then the helper's new store (one capture) takes the path: every
// note shown is brought into it, which the window goes on with; the copy
// goes once they read back from there.
TEST_F(StoreFileWindow, AStoreMadeAtThePathWhileTheWindowWaitsGetsEveryNote) {
    {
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
        // Captured now, as the helper does.
        const double now = QDateTime::currentMSecsSinceEpoch();
        Note::init(*context, QStringLiteral("capture"), now, now, QStringLiteral("captured"),
                   QStringLiteral("Plain Text"), QString());
        saveContext(*context);
    }
    ViewController& vc = open();
    vc.model().select(QStringLiteral("n1999"));
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");

    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    testsupport::StoreBeingMade maker(path);
    ASSERT_TRUE(maker.held());
    ASSERT_EQ(fs::file_size(path), 0u);
    ASSERT_TRUE(fs::exists(path + "-journal"));
    QTest::keyClicks(vc.noteView()->scintillaView(), "y");
    // Not counted as saved: it waits, and says so.
    EXPECT_TRUE(vc.storeAccess().hasPendingSaves());
    EXPECT_EVENTUALLY(vc.storeAccess().status().contains(QStringLiteral("cannot be written there yet")));
    // The maker gives up; the helper's store takes the path.
    fs::rename(helper, path);
    fs::remove(path + "-journal");
    maker.stop();

    // The note being edited stays open with what was typed, and is stored
    // beside the capture.
    ASSERT_TRUE(vc.model().selectedNote());
    EXPECT_EQ(vc.model().selectedNote()->id, QStringLiteral("n1999"));
    const QString typed = "xy" + QString(4000, u'a');
    EXPECT_EQ(vc.model().selectedNote()->body, typed);
    EXPECT_EVENTUALLY(!vc.storeAccess().hasPendingSaves());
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
