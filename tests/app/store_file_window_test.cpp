// The notes window while another program makes a note store at the path of
// one that was removed: nothing is overwritten, nothing is counted as saved
// in the removed file, no copy is thrown away before the notes are safe,
// and the note being edited stays open.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "lock_holder.h"
#include "store/note_store.h"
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

// A merge ends while a note is typed into: the list, of every note or of
// the search shown, is read anew a part per turn of the event loop, the
// window answering between the parts. A key typed at every turn meanwhile
// goes into that note at the caret and does not begin the reading again,
// which ends in parts, not in one go; the note stays selected, its editor
// not read anew under the caret, and a search shown shows only its matches.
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
        // From the merge's end, a key at every turn of the event loop until
        // the list is shown: between the parts, when it is read in parts.
        QString typed = QStringLiteral("xy");
        bool sawParts = false, shown = false;
        QTimer keys;
        keys.setInterval(0);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (shown || !vc.storeAccess().status().contains("another program made a new one")) return;
            sawParts = sawParts || vc.model().reloadingInParts();
            shown = sawParts && !vc.model().reloadingInParts();
            if (shown) return;
            const char key = static_cast<char>('a' + (typed.size() - 2) % 26);
            typed += QLatin1Char(key);
            QTest::keyClick(editor, key);
        });
        keys.start();
        fs::rename(helper, path);
        fs::remove(path + "-journal");
        maker.stop();

        ASSERT_EVENTUALLY(shown && !vc.storeAccess().hasPendingSaves());
        keys.stop();
        // The parts ended by themselves, well before the turns after which
        // a list still changing is read in one go.
        EXPECT_LT(typed.size(), 120) << "typed at " << typed.size() - 2 << " turns";
        const QString body = typed + "note 151 odd";
        ASSERT_TRUE(vc.model().selectedNote());
        EXPECT_EQ(vc.model().selectedNote()->id, QStringLiteral("n151"));
        EXPECT_EQ(vc.model().selectedNote()->body, body);
        EXPECT_EQ(vc.noteView()->send(QsciScintillaBase::SCI_GETCURRENTPOS), typed.size());
        EXPECT_EQ(vc.noteView()->controlledValue(), body);
        EXPECT_EQ(vc.model().query(), searching ? QStringLiteral("odd") : QString());
        EXPECT_EQ(vc.model().notes().size(), searching ? 150u : 301u);
        EXPECT_EQ(std::count_if(vc.model().notes().begin(), vc.model().notes().end(),
                                [](const NotePtr& note) { return note->body->contains("odd"); }),
                  150);
        // In the order the file holds them now: the note typed into where
        // its last key put it.
        const auto ids = [](const std::vector<NotePtr>& notes) {
            QStringList listed;
            for (const NotePtr& note : notes) listed << note->id.value_or(QString());
            return listed;
        };
        const auto reader = NoteStoreContainer::open(path, nullptr);
        ASSERT_TRUE(reader);
        EXPECT_EQ(ids(vc.model().notes()), ids(fetchNotes(*reader->newBackgroundContext(), vc.model().query())));
        EXPECT_TRUE(readFile(path).notes.contains("n151=" + body));
    }
}

}  // namespace
