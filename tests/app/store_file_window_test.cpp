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
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using StoreFileWindow = testsupport::NotesWindowFixture;

// A store at `path` holding one note captured now, as the helper makes it.
bool makeCaptureStore(const std::string& path) {
    auto other = NoteStoreContainer::open(path, nullptr);
    if (!other) return false;
    auto context = other->newBackgroundContext();
    const double now = QDateTime::currentMSecsSinceEpoch();
    Note::init(*context, QStringLiteral("capture"), now, now, QStringLiteral("captured"), QStringLiteral("Plain Text"),
               QString());
    saveContext(*context);
    return true;
}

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
    ASSERT_TRUE(makeCaptureStore(helper));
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

// A merge ends while a note is typed into: the list is read anew a part per
// turn of the event loop, the window answering between the parts. The keys
// typed meanwhile go into that note at the caret, which stays selected, its
// editor not read anew under the caret; a search shown still shows only its
// matches.
TEST_F(StoreFileWindow, AMergesListIsReadInPartsAndTheNoteBeingTypedIntoStays) {
    for (const bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "a search shown" : "every note shown");
        resetStore();
        {
            auto context = store->newBackgroundContext();
            for (int i = 0; i < 300; ++i)
                Note::init(*context, QStringLiteral("n%1").arg(i), i, i,
                           QStringLiteral("note %1%2").arg(i).arg(i % 2 ? " odd" : ""), QStringLiteral("Plain Text"),
                           QString());
            saveContext(*context);
        }
        const std::string path = store->path(), helper = dir->file("helper.sqlite");
        ASSERT_TRUE(makeCaptureStore(helper));
        ViewController& vc = open();
        vc.model().setRowsPerPart(20);
        if (searching) vc.model().search(QStringLiteral("odd"));
        vc.model().select(QStringLiteral("n151"));
        QsciScintillaBase* editor = vc.noteView()->scintillaView();
        QTest::keyClicks(editor, "x");

        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
        testsupport::StoreBeingMade maker(path);
        ASSERT_TRUE(maker.held());
        QTest::keyClicks(editor, "y");
        ASSERT_EVENTUALLY(vc.storeAccess().storeAway());
        // From the merge's end, a key at each of the next three turns of the
        // event loop: between the parts, when the list is read in parts.
        QString typed = QStringLiteral("xy");
        bool sawParts = false;
        QTimer keys;
        keys.setInterval(0);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            sawParts = sawParts || vc.model().reloadingInParts();
            if (!vc.storeAccess().status().contains("another program made a new one") || typed.size() == 5) return;
            const char key = "abc"[typed.size() - 2];
            typed += QLatin1Char(key);
            QTest::keyClick(editor, key);
        });
        keys.start();
        fs::rename(helper, path);
        fs::remove(path + "-journal");
        maker.stop();

        ASSERT_EVENTUALLY(typed.size() == 5 && !vc.model().reloadingInParts() &&
                          !vc.storeAccess().hasPendingSaves());
        keys.stop();
        // A search is read in one go, as its keystroke is: it lists only
        // its matches.
        EXPECT_EQ(sawParts, !searching);
        const QString body = typed + "note 151 odd";
        ASSERT_TRUE(vc.model().selectedNote());
        EXPECT_EQ(vc.model().selectedNote()->id, QStringLiteral("n151"));
        EXPECT_EQ(vc.model().selectedNote()->body, body);
        EXPECT_EQ(vc.noteView()->send(QsciScintillaBase::SCI_GETCURRENTPOS), 5);
        EXPECT_EQ(vc.noteView()->controlledValue(), body);
        EXPECT_EQ(vc.model().query(), searching ? QStringLiteral("odd") : QString());
        EXPECT_EQ(vc.model().notes().size(), searching ? 150u : 301u);
        EXPECT_EQ(std::count_if(vc.model().notes().begin(), vc.model().notes().end(),
                                [](const NotePtr& note) { return note->body->contains("odd"); }),
                  150);
        EXPECT_TRUE(readFile(path).notes.contains("n151=" + body));
    }
}

}  // namespace
