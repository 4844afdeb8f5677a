// Capture into the real note store of the test's own data folder: order of
// the steps, the fields written, indentation removal, failed saves.
#include "clipboard/capture_json.h"
#include "platform/exact_utf8.h"
#include "store/note_store_container.h"
#include "store/note_store_location.h"
#include "tests/clipboard/helper_fixture.h"
#include "tests/support/run_sql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

using testsupport::HelperFixture;

std::vector<NotePtr> storedNotes() {
    StoreError error;
    auto container = NoteStoreContainer::open(noteStorePath(), &error);
    EXPECT_TRUE(container) << error.description;
    if (!container) return {};
    auto notes = container->newBackgroundContext()->fetch("", &error);
    return notes ? *notes : std::vector<NotePtr>{};
}

class Capture : public HelperFixture {
protected:
    void SetUp() override {
        HelperFixture::SetUp();
        QFile::remove(QString::fromStdString(noteStorePath()));
        store = &sharedStore;
    }
    clipboard::SharedNoteStore sharedStore;
};

TEST_F(Capture, StoreHoldsTheNoteAndTheToastShowsBeforeNoteAddedIsPosted) {
    start();
    std::vector<NotePtr> atPost;
    QStringList toastAtPost;
    notifications.onPost = [&](const QString&) {
        atPost = storedNotes();
        toastAtPost = overlayLog;
    };
    ::testing::internal::CaptureStdout();
    delegate->capture("note text");
    EXPECT_TRUE(notifications.posted.isEmpty()) << "queued, never inside the caller";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Posted notification\n");

    EXPECT_EQ(notifications.posted, QStringList{"com.marlowfen.Quillarium.noteAdded test"});
    ASSERT_EQ(atPost.size(), 1u);
    EXPECT_EQ(atPost[0]->body, "note text");
    EXPECT_TRUE(toastAtPost.contains("0.00 front"));
}

TEST_F(Capture, NoteHasAnUpperCaseIdEmptyTitlePlainTextAndOneDate) {
    start();
    delegate->capture("  one\n  two");
    QCoreApplication::sendPostedEvents();
    auto notes = storedNotes();
    ASSERT_EQ(notes.size(), 1u);
    const Note& note = *notes[0];
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(note.id.value_or(""))
                    .hasMatch())
        << note.id.value_or("").toStdString();
    EXPECT_EQ(note.title, QString(""));
    EXPECT_EQ(note.language, QString("Plain Text"));
    EXPECT_EQ(note.body, QString("one\ntwo"));
    EXPECT_EQ(note.createdAt, clock.wallMs);
    EXPECT_EQ(note.modifiedAt, note.createdAt);
    EXPECT_FALSE(note.pinned);
}

struct IndentCase {
    const char* name;
    const char* text;
    const char* body;
};

class CapturedBody : public Capture, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(CapturedBody, LosesOnlyTheIndentationAllLinesShare) {
    start();
    delegate->createNote(platform::fromUtf8Exactly(GetParam().text));
    auto notes = storedNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->body.value_or("<none>").toStdString(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CapturedBody,
    ::testing::Values(IndentCase{"FourAndFour", "    a\n    b", "a\nb"},
                      IndentCase{"FourAndTwo", "    a\n  b", "  a\nb"},
                      IndentCase{"EmptyLineKeepsAll", "    a\n\n    b", "    a\n\n    b"},
                      IndentCase{"FinalLineFeedKeepsAll", "    a\n    b\n", "    a\n    b\n"},
                      IndentCase{"TabsAreNoIndentation", "\ta\n\tb", "\ta\n\tb"},
                      IndentCase{"CarriageReturnLineFeedIsOneLine", "  a\r\n  b", "a\r\n  b"},
                      IndentCase{"SpacesOnlyGiveAnEmptyBody", "    ", ""},
                      IndentCase{"LeadingZeroWidthNoBreakSpaceIsKept", "\xEF\xBB\xBF" "mark", "\xEF\xBB\xBF" "mark"}),
    [](const auto& info) { return std::string(info.param.name); });

using CaptureInMemory = HelperFixture;

// A large copy is never held twice: its note's body is the very text the
// copy was read into, its indent taken off in place.
TEST_F(CaptureInMemory, AnIndentedTextLosesItsIndentInItsOwnBuffer) {
    start();
    const QChar* handedOver = nullptr;
    {
        QString text;
        for (int i = 0; i < 1000; ++i) text += QStringLiteral("    line %1\n").arg(i);
        text += QStringLiteral("  last");
        handedOver = text.constData();
        delegate->capture(text);
    }
    const QChar* saved = nullptr;
    fakeStore.onSave = [&](const clipboard::CapturedNote& note) { saved = note.body.constData(); };
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(fakeStore.notes.size(), 1u);
    EXPECT_EQ(saved, handedOver) << "the body is a second copy of the text";
    const QString& body = fakeStore.notes[0].body;
    EXPECT_TRUE(body.startsWith("  line 0\n  line 1\n")) << body.left(40).toStdString();
    EXPECT_TRUE(body.endsWith("  line 999\nlast")) << body.right(40).toStdString();
}

TEST_F(Capture, EmptyTextCapturesNothing) {
    start();
    delegate->capture("");
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(storedNotes().empty());
    EXPECT_TRUE(notifications.posted.isEmpty());
    EXPECT_TRUE(overlayLog.isEmpty());
}

// A store that fails (not busy) is said once, not per capture, and tried
// again every few seconds: once it works, every capture is saved in order.
TEST_F(Capture, FailedSavesAreLoggedOnceKeptOnDiskAndRetriedUntilTheyWork) {
    store = &fakeStore;
    start();
    fakeStore.failSaves = true;
    ::testing::internal::CaptureStderr();
    delegate->createNote("kept on disk");
    delegate->createNote("and this");
    advance(30.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[QuillariumClipboard] INFO: The note store cannot be written (The database is locked., "
              "{NSSQLiteErrorDomain = 5}); captures are kept and saved once it can be.\n");
    EXPECT_GE(fakeStore.attempts, 10) << "tried every few seconds";
    EXPECT_TRUE(overlayLog.isEmpty());
    EXPECT_TRUE(notifications.posted.isEmpty());
    EXPECT_EQ(spooledIds().size(), 2);

    fakeStore.failSaves = false;
    advance(clipboard::CaptureQueue::kSlowRetryInterval);
    EXPECT_EQ(fakeStore.bodies(), (QStringList{"kept on disk", "and this"}));
    EXPECT_EQ(notifications.posted.size(), 2);
    EXPECT_TRUE(spooledIds().isEmpty());
}

// A spool that cannot be written is said only when a capture has to wait in
// memory, not for one the store took at once.
TEST_F(Capture, ASpoolFaultIsLoggedOnlyWhileACaptureWaitsInMemory) {
    store = &fakeStore;
    const QString folder = clipboard::CaptureSpool::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    // A file where the folder should be, gone again for the next test.
    struct Blocker {
        QString path;
        ~Blocker() { QFile::remove(path); }
    } blocker{folder};
    {
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    start();
    ::testing::internal::CaptureStderr();
    delegate->createNote("stored at once");
    advance(1.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fakeStore.bodies(), QStringList{"stored at once"});

    fakeStore.failSaves = true;
    ::testing::internal::CaptureStderr();
    delegate->createNote("waits in memory");
    delegate->createNote("and this");
    advance(30.0);
    const QString log = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(log.count("[QuillariumClipboard] INFO: Captures are kept in memory until they can be written to disk: "
                        + folder + ": cannot be created"),
              1)
        << log.toStdString();
    fakeStore.failSaves = false;
    advance(clipboard::CaptureQueue::kSlowRetryInterval);
    EXPECT_EQ(fakeStore.bodies(), (QStringList{"stored at once", "waits in memory", "and this"}));
}

// Another process holds the store's write lock: the capture waits on disk,
// copies go on being detected meanwhile, and once the lock is free every
// capture is saved, in order, each with its toast and notification.
TEST_F(Capture, ABusyStoreDelaysCapturesWithoutLosingOrBlockingThem) {
    start();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(noteStorePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ::testing::internal::CaptureStderr();
    delegate->createNote("while locked");
    EXPECT_EQ(spooledIds().size(), 1) << "on disk before the save";
    pasteboard.copy("copied twice");
    advance(0.3);
    pasteboard.copy("copied twice");
    advance(0.7);
    EXPECT_EQ(spooledIds().size(), 2) << "the double copy was still detected";
    EXPECT_TRUE(notifications.posted.isEmpty());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    advance(0.2);
    ::testing::internal::GetCapturedStderr();
    QStringList bodies;
    for (const auto& note : storedNotes()) bodies.prepend(note->body.value_or(""));
    EXPECT_EQ(bodies, (QStringList{"while locked", "copied twice"}));
    EXPECT_EQ(notifications.posted.size(), 2);
    EXPECT_TRUE(spooledIds().isEmpty());
}

// Busy for minutes: said once, calmly; tried often at first, then every
// few seconds, and saved soon after the lock ends, without a restart.
TEST_F(Capture, ALongBusyStoreIsRetriedUntilTheCaptureIsSaved) {
    store = &fakeStore;
    start();
    fakeStore.busy = true;
    ::testing::internal::CaptureStderr();
    delegate->createNote("patient");
    advance(59.0);
    const int attemptsInTheFirstMinute = fakeStore.attempts;
    advance(120.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[QuillariumClipboard] INFO: The note store is busy; captures are saved once it is free.\n");
    EXPECT_GT(attemptsInTheFirstMinute, 100);
    EXPECT_LT(fakeStore.attempts - attemptsInTheFirstMinute, 100) << "slower after a minute";
    EXPECT_GT(fakeStore.attempts - attemptsInTheFirstMinute, 10) << "but never given up";

    fakeStore.busy = false;
    advance(clipboard::CaptureQueue::kSlowRetryInterval);
    EXPECT_EQ(fakeStore.bodies(), QStringList{"patient"});
    EXPECT_EQ(notifications.posted.size(), 1);
    EXPECT_TRUE(spooledIds().isEmpty());
}

// A helper that ended between the save and the removal of its spool file
// leaves a capture on disk that is already in the store: never a second copy.
TEST_F(Capture, SpooledCaptureThatReachedTheStoreIsNotSavedTwiceNorAnnounced) {
    const clipboard::CapturedNote note{"6F1C1E4A-0000-4000-8000-000000000001", 1000, "saved once"};
    StoreError error;
    ASSERT_EQ(sharedStore.insertAndSave(note, &error), clipboard::SaveOutcome::Saved) << error.description;
    QString why;
    ASSERT_TRUE(clipboard::CaptureSpool(clipboard::CaptureSpool::defaultFolder()).keep(note, &why));
    ::testing::internal::CaptureStdout();
    start();
    advance(0.1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Posted notification"), std::string::npos) << printed;
    ASSERT_EQ(storedNotes().size(), 1u);
    EXPECT_TRUE(spooledIds().isEmpty());
    EXPECT_TRUE(notifications.posted.isEmpty());
    EXPECT_TRUE(overlayLog.isEmpty());
}


// Captures the store hands back as left in a file that went from the path
// are on disk before their save is tried, and saved in the order they were
// taken, each once: one the store already holds is not saved again.
TEST_F(Capture, CapturesLeftInAFileGoneFromThePathAreSpooledThenSavedOnce) {
    store = &fakeStore;
    start();
    delegate->createNote("in the file at the path");
    const clipboard::CapturedNote stored = fakeStore.notes.at(0);
    fakeStore.leftBehind = {{"6F1C1E4A-0000-4000-8000-000000000002", stored.date + 2, "left two"},
                            {"6F1C1E4A-0000-4000-8000-000000000001", stored.date + 1, "left one"},
                            stored};
    QStringList unspooledAtSave;
    fakeStore.onSave = [&](const clipboard::CapturedNote& note) {
        if (!spooledIds().contains(note.id)) unspooledAtSave.append(note.body);
    };
    ::testing::internal::CaptureStderr();
    advance(clipboard::SharedNoteStore::kLookEvery);
    const QString log = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(fakeStore.bodies(), (QStringList{"in the file at the path", "left one", "left two"}));
    EXPECT_EQ(overlayLog.filter(QRegularExpression(" front$")).size(), 1) << "the user saw them confirmed before";
    EXPECT_EQ(notifications.posted.size(), 3) << "the window is told of each";
    EXPECT_TRUE(unspooledAtSave.isEmpty()) << unspooledAtSave.join(", ").toStdString();
    EXPECT_TRUE(spooledIds().isEmpty());
    EXPECT_EQ(log.count("[QuillariumClipboard] INFO: 3 captures saved in a note store file that is no longer at its "
                        "path are saved again in the one there."),
              1)
        << log.toStdString();
}

// Each capture is confirmed to the user once: saved again after the file
// it went into left the path, or saved from what an earlier run left on
// disk, it shows no second toast, though the window is still told. A save
// that was never confirmed shows its toast once it holds.
TEST_F(Capture, EachCaptureShowsItsToastOnce) {
    using Shown = clipboard::CaptureQueue::Shown;
    const clipboard::CapturedNote capture{"6F1C1E4A-0000-4000-8000-000000000001", 1000, "captured"};
    struct Row {
        const char* what;
        std::function<void(clipboard::CaptureQueue&)> act;
        std::vector<Shown> shown;
    };
    const Row rows[] = {
        {"saved again after its file left the path",
         [&](clipboard::CaptureQueue& queue) {
             queue.add(capture);
             fakeStore.leftBehind = fakeStore.notes;
             fakeStore.notes.clear();
             advance(clipboard::SharedNoteStore::kLookEvery);
         },
         {Shown::Toast, Shown::Silently}},
        {"left on disk by an earlier run",
         [&](clipboard::CaptureQueue& queue) {
             QString why;
             ASSERT_TRUE(clipboard::CaptureSpool(clipboard::CaptureSpool::defaultFolder()).keep(capture, &why));
             queue.resumeSpooled();
             advance(0.1);
         },
         {Shown::Silently}},
        {"its first save unconfirmed",
         [&](clipboard::CaptureQueue& queue) {
             fakeStore.unconfirmNext = true;
             queue.add(capture);
             advance(clipboard::CaptureQueue::kSlowRetryInterval);
         },
         {Shown::Toast}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fakeStore.notes.clear();
        std::vector<Shown> shown;
        clipboard::CaptureQueue queue(fakeStore, clipboard::CaptureSpool(clipboard::CaptureSpool::defaultFolder()),
                                      timers, clock,
                                      [&](const clipboard::CapturedNote&, Shown how) { shown.push_back(how); });
        ::testing::internal::CaptureStderr();
        row.act(queue);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(fakeStore.notes.size(), 1u);
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(log.find("is saved in the note store now") != std::string::npos,
                  std::count(row.shown.begin(), row.shown.end(), Shown::Silently) > 0)
            << log;
        EXPECT_TRUE(spooledIds().isEmpty());
    }
}

// The captures saved through a file that a backup then replaced are read
// back from that file, long bodies whole; one deleted from it meanwhile is
// not brought back, and a file still at the path hands nothing back.
TEST_F(Capture, ACaptureStoreReadsBackWhatItSavedIntoAReplacedFile) {
    const std::string path = noteStorePath();
    const std::string backup = path + ".backup";
    {
        StoreError error;
        ASSERT_TRUE(NoteStoreContainer::open(path, &error)) << error.description;
    }
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), QString::fromStdString(backup)));
    const QString longBody = QString("a line of a long capture\n").repeated(8000);
    const std::vector<clipboard::CapturedNote> captures{
        {"6F1C1E4A-0000-4000-8000-000000000001", 1000, "short", false, 1'000'000},
        {"6F1C1E4A-0000-4000-8000-000000000002", 1000, longBody, false, 1'000'001},
        {"6F1C1E4A-0000-4000-8000-000000000003", 3000, "deleted", false, 3'000'000}};
    for (const auto& capture : captures) {
        StoreError error;
        ASSERT_EQ(sharedStore.insertAndSave(capture, &error), clipboard::SaveOutcome::Saved) << error.description;
    }
    sharedStore.letGoOfRemovedFile();
    EXPECT_TRUE(sharedStore.takeLeftBehind().empty()) << "its file is still at the path";
    testsupport::runSql(path, "DELETE FROM note WHERE id = '6F1C1E4A-0000-4000-8000-000000000003';"
                              "PRAGMA wal_checkpoint(TRUNCATE);");
    ASSERT_EQ(::rename(backup.c_str(), path.c_str()), 0);

    sharedStore.letGoOfRemovedFile();
    const std::vector<clipboard::CapturedNote> left = sharedStore.takeLeftBehind();
    ASSERT_EQ(left.size(), 2u);
    for (size_t i = 0; i < left.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(left[i].id, captures[i].id);
        EXPECT_EQ(left[i].date, captures[i].date);
        EXPECT_EQ(left[i].order, captures[i].order) << "the store keeps no order";
        EXPECT_TRUE(left[i].body == captures[i].body) << left[i].body.size() << " characters";
        EXPECT_TRUE(left[i].mayBeStored);
    }
    EXPECT_TRUE(sharedStore.takeLeftBehind().empty()) << "handed over once";
    EXPECT_TRUE(storedNotes().empty()) << "the backup is as it was until the queue saves them";
}


// What an earlier run left on disk that cannot be read is set aside once,
// not re-read and re-logged at every start; a date that cannot be read is
// not taken for 1970: the capture keeps the time its file was written. One
// whose order cannot be read is placed by its date.
TEST_F(Capture, UnreadableSpoolFilesAreSetAsideOnceAndUnreadableDatesRefused) {
    store = &fakeStore;
    const QString folder = clipboard::CaptureSpool::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("A.json", "not json at all");
    write("B.json", "");
    write("C.json", R"({"id":"D","date":1000,"body":"named for another id"})");
    write("E.json", R"({"id":"E","date":"x","body":"dated by its file"})");
    write("F.json", R"({"id":"F","date":2000,"order":"x","body":"placed by its date"})");
    const QDateTime written = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    {
        QFile file(folder + "/E.json");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }

    ::testing::internal::CaptureStderr();
    start();
    advance(0.1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fakeStore.bodies(), (QStringList{"placed by its date", "dated by its file"}));
    ASSERT_EQ(fakeStore.notes.size(), 2u);
    EXPECT_EQ(fakeStore.notes[1].date, double(written.toMSecsSinceEpoch()));
    EXPECT_EQ(QDir(folder).entryList({"*.json"}, QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder + "/Unreadable").entryList(QDir::Files), (QStringList{"A.json", "B.json", "C.json"}));
    EXPECT_EQ(QString::fromStdString(log).count("Unreadable spooled capture moved"), 3) << log;
    EXPECT_EQ(QString::fromStdString(log).count("Spooled capture without a readable order is placed by its date: " +
                                                folder + "/F.json"),
              1)
        << log;

    ::testing::internal::CaptureStderr();
    restart();
    advance(0.1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "said once";
}

// The spool's JSON is what Qt writes for the whole capture, and reads back
// as the body: a surrogate pair across the edge of a slice, every ASCII
// character, lone surrogates (one last, and every one of them), characters
// of two and three bytes, a leading U+FEFF, more than one slice of controls.
TEST(CaptureJson, IsWhatQtWritesForTheWholeCaptureAndReadsBack) {
    const QString acrossTheEdge = QString(clipboard::kCaptureJsonSlice - 1, QChar(u'a')) +
                                  QString::fromUtf8("\xF0\x9F\x98\x80") + "\"quoted\" \\ \t\x01 " + QChar(0xD800) + " end";
    QString everyAscii;
    for (char16_t c = 0; c < 0x80; ++c) everyAscii += QChar(c);
    const QString mixed = everyAscii + QString::fromUtf8("é 한국어 \xEF\xBF\xBF \xEF\xBB\xBF ") + QChar(0xDC00) + "x" +
                          QChar(0xD83D) + QChar(0xD83D) + QChar(0xDE00) + everyAscii + QChar(0xD800);
    QString everyLoneSurrogate;
    for (char16_t c = 0xD800; c <= 0xDFFF; ++c) everyLoneSurrogate += QString("x") + QChar(c);
    QString controls;
    for (char16_t c = 0; controls.size() <= clipboard::kCaptureJsonSlice; c = (c + 1) % 0x20) controls += QChar(c);
    for (const QString& body : {acrossTheEdge, mixed, everyLoneSurrogate, controls,
                                QString(QChar(0xFEFF)) + "marked", QString(QChar(0xFEFF)), QString()}) {
        const clipboard::CapturedNote note{"ID-1", 1765000000123.0, body, false, 1765000000123456};
        const QByteArray json = clipboard::captureJson(note);
        QByteArray whole = QJsonDocument(QJsonObject{{"id", note.id},
                                                     {"date", note.date},
                                                     {"body", note.body},
                                                     {"order", note.order}})
                               .toJson(QJsonDocument::Compact);
        whole.replace("{\"body\":\"\xEF\xBB\xBF", "{\"body\":\"\\ufeff");
        EXPECT_EQ(json, whole);
        const QJsonObject read = QJsonDocument::fromJson(json).object();
        // A lone surrogate is no character: what JSON makes of it is Qt's.
        if (!body.contains(QChar(0xD800)) && !body.contains(QChar(0xDC00))) {
            EXPECT_EQ(read.value("body").toString(), body);
        }
        EXPECT_EQ(read.value("date").toDouble(), note.date);
        EXPECT_EQ(read.value("order").toInteger(), note.order);
    }
}

}  // namespace
