// The real helper under Xvfb on a private session bus: copies made by
// another program (xclip) and the custom shortcut pressed with xdotool.
#include "platform/shared_suite.h"
#include "clipboard/capture_spool.h"
#include "store/note_store_location.h"
#include "tests/clipboard/clipboard_copier.h"
#include "tests/clipboard/helper_process.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/support/eventually.h"
#include "tests/support/image_clipboard_owner.h"
#include "tests/support/mute_clipboard_owner.h"
#include <csignal>
#include "tests/support/served_on_a_thread.h"
#include "tests/support/late_clipboard_owner.h"
#include "tests/support/incr_clipboard_owner.h"

namespace {

using namespace testsupport;

// How long a capture may take to reach the store on a loaded machine running
// the sanitizer build: an outer bound, not a speed.
constexpr int kCaptureCeilingMs = 20000;

class HelperEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        keepOutput(helper_, out_, true);
        // Its log, kept for the rows that read it and shown as it comes.
        QObject::connect(&helper_, &QProcess::readyReadStandardError, [this] {
            const QByteArray more = helper_.readAllStandardError();
            err_ += more;
            std::fwrite(more.constData(), 1, std::size_t(more.size()), stderr);
        });
        startTracingReads(helper_);
        ASSERT_TRUE(helper_.waitForStarted());
        ASSERT_TRUE(helperStarted(helper_, out_, kCaptureCeilingMs));
        before_ = noteBodies();
    }
    // Runs before the helper starts.
    virtual void prepare() {}

    void TearDown() override {
        copier_.reset();
        helper_.terminate();
        helper_.waitForFinished(5000);
    }

    void copy(const QString& text) { ASSERT_TRUE(copier_->copy(text)); }

    QStringList newNotes() const { return noteBodies().mid(0, noteBodies().size() - before_.size()); }

    QProcess helper_;
    QByteArray out_;
    QByteArray err_;
    QStringList before_;
    std::unique_ptr<ClipboardCopier> copier_ = std::make_unique<ClipboardCopier>();
};

TEST_F(HelperEndToEnd, CopyingTheSameTextTwiceQuicklyMakesOneNote) {
    NoteAddedCounter noteAdded;
    ASSERT_TRUE(copier_->copyTwice("    first line\n      second line"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"first line\n  second line"});
    EXPECT_EQ(noteAdded.lastObject, "test");
    QTest::qWait(1000);
    EXPECT_EQ(noteAdded.count, 1) << "captured once";
}

using HelperLog = HelperEndToEnd;

// Bytes that are not UTF-8 (a Latin-1 editor, a binary file's text) are
// each replaced by U+FFFD in the note, and the log says how many were,
// once for the capture rather than once per read.
TEST_F(HelperLog, TextThatIsNotUtf8IsSaidInTheLogOnce) {
    NoteAddedCounter noteAdded;
    const QByteArray bytes("caf\xe9 \xef\xbf\xbd and \xff\xfe");
    ASSERT_TRUE(copier_->copyTwice(bytes, bytes));
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{QString::fromUtf8(bytes)});
    EXPECT_EQ(err_.count("not all UTF-8: 3 bytes were replaced by U+FFFD"), 1) << err_.constData();
    EXPECT_EQ(err_.count("UTF-8"), 1) << err_.constData();
}

TEST_F(HelperEndToEnd, OneCopyOrTwoCopiesFarApartMakeNoNote) {
    NoteAddedCounter noteAdded;
    copy("only once");
    QTest::qWait(1500);
    copy("far apart");
    QTest::qWait(1500);
    copy("far apart");
    QTest::qWait(1500);
    EXPECT_EQ(noteAdded.count, 0);
    EXPECT_TRUE(newNotes().isEmpty());
}

TEST_F(HelperEndToEnd, AMuteClipboardOwnerDoesNotDelayTheNextDoubleCopy) {
    NoteAddedCounter noteAdded;
    copier_->ready("after the mute owner");
    copier_->ready("after the mute owner");
    {
        MuteClipboardOwner mute;
        QTest::qWait(500);  // the helper's reads of it go unanswered
        ASSERT_TRUE(copier_->copyReadied());
    }
    QTest::qWait(300);
    ASSERT_TRUE(copier_->copyReadied());
    ASSERT_LE(copier_->lastTwoApart(), clipboard::kOneSecond)
        << "xclip was held up: the copies reached the server too far apart to be a double copy";
    // Held up behind the mute owner's read, the watcher would see both copies
    // as one change once that read gives up, and no note would come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"after the mute owner"});
}

// Another process holds the store's write lock for 8 s across a double
// copy: the capture waits on disk meanwhile and lands once the lock is free.
TEST_F(HelperEndToEnd, ACaptureOutlastsAWriterHoldingTheStoreLock) {
    NoteAddedCounter noteAdded;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(noteStorePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(copier_->copyTwice("saved after the lock"));
    const clipboard::CaptureSpool spool(clipboard::CaptureSpool::defaultFolder());
    EXPECT_TRUE(QTest::qWaitFor([&] { return spool.pending().size() == 1; }, kCaptureCeilingMs))
        << "detected while locked";
    QTest::qWait(7500);
    EXPECT_EQ(noteAdded.count, 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"saved after the lock"});
    EXPECT_TRUE(spool.pending().empty());
}

// With no window running, a backup put at the store's path (rename, as
// `mv` does) takes the place of the file the helper saved captures into:
// those captures are saved again in the file there, each once.
TEST_F(HelperEndToEnd, CapturesSavedIntoAFileReplacedByABackupAreSavedInTheBackup) {
    const QString store = QString::fromStdString(noteStorePath());
    const QString backup = store + ".backup";
    ASSERT_TRUE(QFile::copy(store, backup)) << "the store made at start, before any capture";
    NoteAddedCounter noteAdded;
    const QStringList texts{"before the backup one", "before the backup two", "after the backup"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(copier_->copyTwice(texts[i]));
        ASSERT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == i + 1; }, kCaptureCeilingMs));
    }
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(store).constData()), 0);
    ASSERT_TRUE(copier_->copyTwice(texts[2]));
    QStringList bodies;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            bodies = noteBodies();
            return bodies.size() >= before_.size() + 3;
        },
        kCaptureCeilingMs))
        << bodies.join(" | ").toStdString();
    const clipboard::CaptureSpool spool(clipboard::CaptureSpool::defaultFolder());
    EXPECT_TRUE(QTest::qWaitFor([&] { return spool.pending().empty(); }, kCaptureCeilingMs));
    bodies = noteBodies();
    bodies.sort();
    QStringList expected = before_ + texts;  // the backup holds what was there before
    expected.sort();
    EXPECT_EQ(bodies.join(" | ").toStdString(), expected.join(" | ").toStdString());
    EXPECT_TRUE(err_.contains("saved in a note store file that is no longer at its path")) << err_.constData();
}

class HelperWithShortcut : public HelperEndToEnd {
protected:
    void prepare() override { platform::openSharedSuite()->setBool("customShortcutEnabled", true); }
    void TearDown() override {
        HelperEndToEnd::TearDown();
        platform::openSharedSuite()->setBool("customShortcutEnabled", false);
    }
};

TEST_F(HelperWithShortcut, CustomShortcutCopiesTheSelectionOfTheFocusedWindow) {
    QLineEdit edit;
    edit.setText("selected by the shortcut");
    edit.selectAll();
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));

    NoteAddedCounter noteAdded;
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+shift+c"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"selected by the shortcut"});
    // The toast came and went without taking the focus.
    EXPECT_TRUE(edit.isActiveWindow());
    QTest::qWait(1200);
    EXPECT_EQ(noteAdded.count, 1);
}

TEST_F(HelperEndToEnd, SecondHelperExitsAtOnce) {
    QProcess second;
    second.start(helperExecutable(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString(second.readAllStandardError()).contains("Clipboard helper already running"));
    EXPECT_EQ(platform::DBusWorkspace::instance().processIdentifier(kHelperId), helper_.processId());
}

// An owner that offers no text (an image, a file list) is asked once for
// it, not every tenth of a second for as long as it keeps the clipboard;
// the next copy is seen as before.
TEST_F(HelperEndToEnd, AnOwnerWithoutTextIsAskedOnce) {
    {
        ImageClipboardOwner image;
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 3000) {
            image.answerRequests();
            QTest::qWait(10);
        }
        EXPECT_GE(image.requests, 1);
        EXPECT_LE(image.requests, 2) << "UTF8_STRING, then STRING, once";
    }
    NoteAddedCounter noteAdded;
    ASSERT_TRUE(copier_->copyTwice("after the image"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
    EXPECT_EQ(newNotes(), QStringList{"after the image"});
}

struct LateCase {
    const char* name;
    qsizetype size;   // characters copied
    bool stopped;     // the helper is stopped across both copies
    bool sameOwner;   // both copies by this program, else by two
    int notes;
    bool twoTexts = false;  // the second copy is of another text
    int answersLateMs = 0;  // the one program answers each request this late
    qsizetype largeBefore = 0;  // a third program copies this many characters once, just before
    // The one program serves its text in parts on a thread and copies again
    // from another.
    bool inParts = false;
};

// As sent by a toolkit that answers a large text in parts (INCR).
constexpr int kChunkBytes = 1024 * 1024;

class DoubleCopyAtTheEdges : public HelperEndToEnd, public ::testing::WithParamInterface<LateCase> {};

// A person's double copy, 0.3 s apart: of a text too large to be read
// before the second copy comes, from a program that answers each request
// later than the second copy (busy, or remote), and across a helper held up
// (stopped) until after both; and of a short text by another program just
// after a large copy, whose read is still under way (read by its side, the
// pair makes its note). Of two copies made while the helper was held
// up only the second can be read: whether one program or two made them, the
// first one's text is unknown, so no note is made.
TEST_P(DoubleCopyAtTheEdges, PairAsTheServerTimedThem) {
    const LateCase& c = GetParam();
    QString text = QString("late pair %1 ").arg(c.name);
    text += QString(c.size - text.size(), QChar(u'x'));
    // Encoded once here: Qt would encode 50 MB again for every request,
    // which under load holds this process up past the second copy's time.
    const QByteArray encoded = text.toUtf8();
    NoteAddedCounter noteAdded;
    std::optional<LateClipboardOwner> lateOwner;
    // Beside the helper's log, printed as it came: what the owner did when.
    const auto timelineOnFailure = qScopeGuard([&] {
        if (HasFailure() && lateOwner) std::fputs(lateOwner->timeline().c_str(), stderr);
    });
    QTimer serving;
    if (c.answersLateMs > 0) {
        lateOwner.emplace(c.answersLateMs);
        QObject::connect(&serving, &QTimer::timeout, [&] { lateOwner->serve(); });
        serving.start(10);
    }
    if (c.largeBefore > 0) {
        // By another program: this one stays free to copy on time.
        ASSERT_TRUE(copier_->copyBytes(QByteArray(c.largeBefore, 'L')));
        QTest::qWait(100);
    }
    if (c.stopped) ::kill(pid_t(helper_.processId()), SIGSTOP);
    // Served here (as Qt serves), 50 MB would hold this thread's second copy
    // up for seconds on a loaded machine: copies that far apart are no
    // double copy. Here the first copy's text is served on a thread of its
    // own, and the second copy is made on a connection of its own, so that
    // it is not queued behind a chunk either.
    std::optional<IncrClipboardOwner> first, second;
    std::optional<ServedOnAThread<IncrClipboardOwner>> servingFirst, servingSecond;
    if (c.inParts) {
        first.emplace(encoded, kChunkBytes);
        second.emplace(encoded, kChunkBytes, *first);
        first->allow(-1);
        second->allow(-1);
        first->takeAtServerTime();
        servingFirst.emplace(*first);
        QTest::qWait(300);
        second->takeAtServerTime();
        servingSecond.emplace(*second);
        // Written by this thread alone, so read while both are served.
        const IncrClipboardOwner::Taken one = first->taken.at(0), two = second->taken.at(0);
        EXPECT_LE(long(two.after - one.before), 1000)
            << "the copies reached the server at " << one.before << "-" << one.after << " and " << two.before << "-"
            << two.after << " ms: no double copy";
        QTest::qWait(300);
    }
    const bool byAnotherProgram = !c.inParts && !lateOwner && !c.sameOwner;
    if (byAnotherProgram) {
        // Not ASSERT: a stopped helper must be let go on below.
        EXPECT_TRUE(copier_->copyTwice(text, c.twoTexts ? QStringLiteral("another text") : text));
        QTest::qWait(300);
    }
    for (int i = 0; i < 2 && !c.inParts && !byAnotherProgram; ++i) {
        const QString copied = c.twoTexts && i == 1 ? QStringLiteral("another text") : text;
        if (lateOwner) {
            lateOwner->take(encoded);
        } else {
            auto* data = new QMimeData;
            data->setText(copied);
            data->setData(QStringLiteral("UTF8_STRING"), copied == text ? encoded : copied.toUtf8());
            QGuiApplication::clipboard()->setMimeData(data);
        }
        QTest::qWait(300);
    }
    QTest::qWait(200);
    if (c.stopped) ::kill(pid_t(helper_.processId()), SIGCONT);
    if (c.notes == 1) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, 6 * kCaptureCeilingMs));
        const QStringList notes = newNotes();
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0] == text) << notes[0].left(40).toStdString() << " of " << notes[0].size();
    }
    QTest::qWait(3000);
    EXPECT_EQ(noteAdded.count, c.notes);
    if (c.inParts) {
        // Their threads end: what they did can be read.
        servingSecond.reset();
        servingFirst.reset();
        EXPECT_GE(first->wholeTransfers + second->wholeTransfers, 2) << "each copy's text read to its end";
    }
    if (lateOwner || c.largeBefore > 0) {
        EXPECT_EQ(err_.count("read late"), 0) << "the helper was never held up";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, DoubleCopyAtTheEdges,
    ::testing::Values(LateCase{.name = "FiftyMegabytes", .size = 50'000'000, .stopped = false, .sameOwner = true,
                               .notes = 1, .inParts = true},
                      LateCase{"OneProgramAnsweringHalfASecondLate", 40, false, true, 1, false, 500},
                      LateCase{"ShortPairFromAnotherProgramBehindALargeCopy", 40, false, false, 1, false, 0,
                               50'000'000},
                      LateCase{"StoppedHelperSameProgram", 40, true, true, 0},
                      LateCase{"StoppedHelperSameProgramTwoTexts", 40, true, true, 0, true},
                      LateCase{"StoppedHelperTwoPrograms", 40, true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Flow { LateRefusalThenOneCopy, TwoWindowsInTurn, OneWindowRefusingOlderRequestsLate };

struct FlowCase {
    const char* name;
    Flow flow;
};

class CopiesOfOthers : public HelperEndToEnd, public ::testing::WithParamInterface<FlowCase> {};

// What other programs do around a copy: a text counts for a change only
// when it is that change's text. A program busy with the image it copied
// refuses the helper's read after another program copied a text once; two
// windows take the clipboard in turn, each with its own text; a window that
// answers late copies "A" then "B", and refuses a request older than the
// copy it holds by then, as the convention asks.
TEST_P(CopiesOfOthers, TextsCopiedOnceMakeNoNote) {
    const FlowCase& c = GetParam();
    NoteAddedCounter noteAdded;
    const auto serveFor = [](int ms, const std::function<void()>& serve) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            serve();
            QTest::qWait(10);
        }
    };
    switch (c.flow) {
    case Flow::LateRefusalThenOneCopy: {
        ImageClipboardOwner image(500);
        serveFor(300, [&] { image.answerRequests(); });
        copy("copied once");
        serveFor(1500, [&] { image.answerRequests(); });
        EXPECT_GE(image.requests, 1);
        break;
    }
    case Flow::TwoWindowsInTurn: {
        LateClipboardOwner left(0), right(0);
        QElapsedTimer clock;
        clock.start();
        for (int turn = 0; clock.elapsed() < 6000; ++turn) {
            (turn % 2 ? right : left).take(turn % 2 ? "right window" : "left window");
            serveFor(70 + turn * 37 % 60, [&] {
                left.serve();
                right.serve();
            });
        }
        break;
    }
    case Flow::OneWindowRefusingOlderRequestsLate: {
        LateClipboardOwner window(500, false, true);
        window.take("first text");
        serveFor(300, [&] { window.serve(); });
        window.take("second text");
        serveFor(1500, [&] { window.serve(); });
        EXPECT_GE(window.answered, 2);
        break;
    }
    }
    QTest::qWait(3000);
    EXPECT_EQ(newNotes(), QStringList{});
    EXPECT_EQ(noteAdded.count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, CopiesOfOthers,
    ::testing::Values(FlowCase{"LateRefusalThenAnotherProgramsSingleCopy", Flow::LateRefusalThenOneCopy},
                      FlowCase{"TwoWindowsTakingTheClipboardInTurn", Flow::TwoWindowsInTurn},
                      FlowCase{"OneWindowRefusingOlderRequestsAnswersLate", Flow::OneWindowRefusingOlderRequestsLate}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Planted { WriterLeftover, WriterLeftoverCut, HugeSparse, LinkToHuge, LinkToCapture, Fifo, SpoolIsLink };

struct SpoolCase {
    const char* name;
    Planted planted;
};

// What an earlier run, or someone else, left in the spool before start.
// The spool reads only what it could have written: regular files no larger
// than the largest capture; anything else stays where it is, said once. A
// spool folder that is a link is not used, so nothing is moved out of the
// folder it leads to. A capture the writer finished but did not get to
// rename (the helper was killed) is saved like any spooled one.
class SpoolAtStart : public HelperEndToEnd, public ::testing::WithParamInterface<SpoolCase> {
protected:
    static inline const QString kId = "6F1C1E4A-0000-4000-8000-0000000000AA";
    QString spool() const { return clipboard::CaptureSpool::defaultFolder(); }
    QString documents() const { return QDir::homePath() + "/Documents"; }
    QString outside() const { return QDir::homePath() + "/huge.json"; }
    QString outsideCapture() const { return QDir::homePath() + "/capture.json"; }
    static QByteArray capture(const QString& body = "left mid-write") {
        return QStringLiteral(R"({"body":"%1","date":1000,"id":"%2"})").arg(body, kId).toUtf8();
    }

    void prepare() override {
        QDir(spool()).removeRecursively();
        QDir().mkpath(QFileInfo(spool()).path());
        const QByteArray capture = SpoolAtStart::capture();
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        switch (GetParam().planted) {
        case Planted::WriterLeftover:
            QDir().mkpath(spool());
            write(spool() + "/" + kId + ".json.Ab12Cd", capture);
            break;
        case Planted::WriterLeftoverCut:
            QDir().mkpath(spool());
            write(spool() + "/" + kId + ".json.Xy34Zw", capture.left(20));
            break;
        case Planted::HugeSparse:
        case Planted::LinkToHuge: {
            QDir().mkpath(spool());
            const QString huge = GetParam().planted == Planted::HugeSparse ? spool() + "/" + kId + ".json" : outside();
            write(huge, "");
            ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), off_t(1) << 40), 0);
            if (GetParam().planted == Planted::LinkToHuge) {
                ASSERT_TRUE(QFile::link(huge, spool() + "/" + kId + ".json"));
            }
            break;
        }
        case Planted::LinkToCapture:
            QDir().mkpath(spool());
            write(outsideCapture(), SpoolAtStart::capture("reached through a link"));
            ASSERT_TRUE(QFile::link(outsideCapture(), spool() + "/" + kId + ".json"));
            break;
        case Planted::Fifo:
            QDir().mkpath(spool());
            ASSERT_EQ(::mkfifo(QFile::encodeName(spool() + "/" + kId + ".json").constData(), 0600), 0);
            break;
        case Planted::SpoolIsLink:
            QDir().mkpath(documents());
            write(documents() + "/package.json", "{\"name\": \"mine\"}");
            write(documents() + "/tsconfig.json", "not json");
            ASSERT_TRUE(QFile::link(documents(), spool()));
            break;
        }
    }

    void TearDown() override {
        HelperEndToEnd::TearDown();
        QFile::remove(spool());  // the link, not what it leads to
        QDir(spool()).removeRecursively();
        QFile::remove(outside());
        QFile::remove(outsideCapture());
        QDir(documents()).removeRecursively();
    }
};

TEST_P(SpoolAtStart, ReadsOnlyWhatItWroteAndLosesNoCapture) {
    // Started (SetUp waited for it): a huge file or a pipe held nothing up.
    const Planted planted = GetParam().planted;
    if (planted == Planted::WriterLeftover) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return noteBodies().contains("left mid-write"); }, kCaptureCeilingMs));
        // Its file goes only after the save, which the store shows first.
        const auto entries = [&] { return QDir(spool()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return entries().isEmpty(); }, kCaptureCeilingMs))
            << entries().join(", ").toStdString();
        return;
    }
    if (planted == Planted::LinkToCapture) {
        // A capture it could have written, but reached through a link: its
        // file is someone else's.
        const QString entry = spool() + "/" + kId + ".json";
        EXPECT_EVENTUALLY(err_.contains(("Spool entry left in place (a link): " + entry).toUtf8()));
        EXPECT_TRUE(QFileInfo(entry).isSymLink());
        QFile target(outsideCapture());
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), capture("reached through a link"));
        EXPECT_FALSE(noteBodies().contains("reached through a link"));
        EXPECT_FALSE(QFileInfo::exists(spool() + "/Unreadable"));
        return;
    }
    QTest::qWait(1000);  // the spool has been taken up
    if (planted == Planted::WriterLeftoverCut) {
        EXPECT_EQ(QDir(spool() + "/Unreadable").entryList(QDir::Files), QStringList{kId + ".json.Xy34Zw"});
        return;
    }
    if (planted == Planted::SpoolIsLink) {
        EXPECT_EQ(QDir(documents()).entryList(QDir::Files), (QStringList{"package.json", "tsconfig.json"}));
        EXPECT_FALSE(QFileInfo::exists(documents() + "/Unreadable"));
        // Captures are still made, kept in memory until saved.
        NoteAddedCounter noteAdded;
        ASSERT_TRUE(copier_->copyTwice("with no spool"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count == 1; }, kCaptureCeilingMs));
        EXPECT_EQ(newNotes(), QStringList{"with no spool"});
        EXPECT_EQ(QDir(documents()).entryList(QDir::Files), (QStringList{"package.json", "tsconfig.json"}));
        return;
    }
    // Left where it is, and not moved into Unreadable.
    const QFileInfo entry(spool() + "/" + kId + ".json");
    EXPECT_TRUE(entry.exists() || entry.isSymLink());
    EXPECT_FALSE(QFileInfo::exists(spool() + "/Unreadable"));
    if (planted == Planted::LinkToHuge) {
        EXPECT_TRUE(QFileInfo::exists(outside()));
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, SpoolAtStart,
                         ::testing::Values(SpoolCase{"WriterLeftoverIsSaved", Planted::WriterLeftover},
                                           SpoolCase{"WriterLeftoverCutShortIsSetAside", Planted::WriterLeftoverCut},
                                           SpoolCase{"HugeSparseFileIsLeftAlone", Planted::HugeSparse},
                                           SpoolCase{"LinkToAHugeFileIsLeftAlone", Planted::LinkToHuge},
                                           SpoolCase{"LinkToACaptureOutsideIsLeftAlone", Planted::LinkToCapture},
                                           SpoolCase{"PipeIsLeftAlone", Planted::Fifo},
                                           SpoolCase{"SpoolThatIsALinkIsNotUsed", Planted::SpoolIsLink}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
