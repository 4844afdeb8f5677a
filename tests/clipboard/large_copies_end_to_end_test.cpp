// The real helper under Xvfb, copies made by xclip: a large double copy
// made while the helper still holds another large text keeps its bytes on
// disk until that text is saved, and loses nothing by it, nor by the
// helper's end while it waits there, nor by the helper's end while its
// second copy is still arriving (that owner is this test, sending at its
// word).
#include "clipboard/app_delegate.h"
#include "clipboard/capture_spool.h"
#include "store/note_store_location.h"
#include "tests/clipboard/clipboard_copier.h"
#include "tests/clipboard/helper_process.h"

#include <QApplication>
#include <QDir>
#include <sqlite3.h>
#include "tests/support/incr_clipboard_owner.h"

namespace {

using namespace testsupport;

constexpr int kCaptureCeilingMs = 30000;
// The trace's word for a read whose text waits on disk.
constexpr char kReadToDisk[] = "to disk, to be told";

// 3 MB of UTF-8, more than xclip sends at once: two-byte and three-byte
// characters with ASCII between, so that chunk edges fall inside them.
QString largeText(char16_t first) {
    QString text;
    text.reserve(1'300'000);
    for (int i = 0; text.size() < 1'200'000; ++i) {
        text.append(QChar(first + i % 32));
        text.append(QChar(0xAC00 + i % 11172));
        if (i % 60 == 59) text.append(u'\n');
    }
    return text;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList spooledBodies() {
    QStringList bodies;
    for (const auto& note : clipboard::CaptureSpool(clipboard::CaptureSpool::defaultFolder()).pending())
        bodies.append(note.body);
    return bodies;
}

// The helper running, its output (the trace of reads included) in out_.
class RunningHelper : public ::testing::Test {
protected:
    void SetUp() override {
        keepOutput(helper_, out_, true);
        // The trace of reads included: it tells when a copy is on disk.
        helper_.setProcessChannelMode(QProcess::MergedChannels);
        startHelper();
        before_ = noteBodies().size();
    }
    void startHelper() {
        out_.clear();
        startTracingReads(helper_);
        ASSERT_TRUE(helper_.waitForStarted());
        ASSERT_TRUE(helperStarted(helper_, out_, kCaptureCeilingMs));
    }
    void TearDown() override {
        helper_.terminate();
        helper_.waitForFinished(5000);
    }

    // The notes made since the helper started, newest first.
    QStringList newNotes() const { return noteBodies().mid(0, noteBodies().size() - before_); }

    QProcess helper_;
    QByteArray out_;
    qsizetype before_ = 0;
};

// Whether the second pair's second copy is its first one's text, and
// whether the helper is ended while that pair waits on disk.
struct LargePairCase {
    const char* name;
    bool secondCopySame;
    bool quitWhileOnDisk;
};

class LargeCopies : public RunningHelper, public ::testing::WithParamInterface<LargePairCase> {
protected:
    void TearDown() override {
        copier_.reset();
        RunningHelper::TearDown();
    }
    void copyTwice(const QString& first, const QString& second) { ASSERT_TRUE(copier_->copyTwice(first, second)); }

    std::unique_ptr<ClipboardCopier> copier_ = std::make_unique<ClipboardCopier>();
};

// The first pair's capture waits for the store, held by another writer;
// the second pair is read meanwhile: to disk, then, once the first is
// saved, decoded and checked. Its note is its text to the byte; a second
// copy that differs makes none. No file is left either way.
TEST_P(LargeCopies, APairReadWhileAnotherIsHeldWaitsOnDisk) {
    const QString first = largeText(0x00E0), second = largeText(0x0100);
    QString secondAgain = second;
    if (!GetParam().secondCopySame) secondAgain[secondAgain.size() / 2] = u'x';
    const QString folder = clipboard::largeCopiesFolder();
    const clipboard::CaptureSpool spool(clipboard::CaptureSpool::defaultFolder());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(noteStorePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    copyTwice(first, first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spool.pending().size() == 1; }, kCaptureCeilingMs))
        << "the first pair was not captured";
    copyTwice(second, secondAgain);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !filesIn(folder).isEmpty(); }, kCaptureCeilingMs))
        << "the second pair was not kept on disk";
    const QStringList expected = GetParam().secondCopySame ? QStringList{second, first} : QStringList{first};
    if (GetParam().quitWhileOnDisk) {
        // Both copies in, their texts waiting for the first pair's save.
        ASSERT_TRUE(QTest::qWaitFor([&] { return out_.count(kReadToDisk) == 2; }, kCaptureCeilingMs)) << "not both on disk";
        helper_.terminate();
        ASSERT_TRUE(helper_.waitForFinished(kCaptureCeilingMs));
        EXPECT_EQ(helper_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(spool.pending().size(), std::size_t(expected.size())) << "a pair on disk was not captured at the end";
        EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    if (GetParam().quitWhileOnDisk) startHelper();

    EXPECT_TRUE(QTest::qWaitFor([&] { return newNotes().size() == expected.size() && spool.pending().empty(); },
                                kCaptureCeilingMs));
    if (!GetParam().secondCopySame) QTest::qWait(2000);  // no note comes late
    const QStringList bodies = newNotes();
    ASSERT_EQ(bodies.size(), expected.size());
    for (qsizetype i = 0; i < bodies.size(); ++i)
        EXPECT_TRUE(bodies[i] == expected[i]) << "note " << i << " is not the text copied";
    EXPECT_TRUE(QTest::qWaitFor([&] { return filesIn(folder).isEmpty(); }, kCaptureCeilingMs))
        << filesIn(folder).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(HelperEndToEnd, LargeCopies,
                         ::testing::Values(LargePairCase{"SecondCopySame", true, false},
                                           LargePairCase{"SecondCopyDiffers", false, false},
                                           LargePairCase{"SecondCopySameHelperEnds", true, true},
                                           LargePairCase{"SecondCopyDiffersHelperEnds", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The helper is ended while a large pair's second copy is arriving, two of
// its parts in: the rest is taken in while its owner sends, and the pair
// is a capture in the spool, after one made before it (that one waiting
// for the store, the second copy goes to disk and is read from there). An
// owner that stops sending is given up on: the helper ends all the same,
// says the copy is lost, and captures nothing of it.
struct ArrivingPairCase {
    const char* name;
    bool anotherHeld;
    bool ownerSendsTheRest;
};

class ArrivingAtTheEnd : public RunningHelper, public ::testing::WithParamInterface<ArrivingPairCase> {
protected:
    void TearDown() override {
        RunningHelper::TearDown();
        owners_.clear();
    }
    // Waits, serving every owner meanwhile.
    bool waitFor(const std::function<bool()>& done, int ceilingMs = kCaptureCeilingMs) {
        return QTest::qWaitFor(
            [&] {
                for (auto& owner : owners_) owner->serve();
                return done();
            },
            ceilingMs);
    }
    // A person's double copy, 300 ms apart; the second copy's owner sends
    // `allowed` parts (all: -1).
    IncrClipboardOwner& copyTwice(const QString& text, int allowed) {
        const QByteArray bytes = text.toUtf8();
        for (int copy = 0; copy < 2; ++copy) {
            if (copy == 1) waitFor([] { return false; }, 300);
            auto& owner = *owners_.emplace_back(std::make_unique<IncrClipboardOwner>(bytes, 256 * 1024 + 1));
            owner.allow(copy == 0 ? -1 : allowed);
            owner.takeAtServerTime();
        }
        return *owners_.back();
    }
    std::vector<std::unique_ptr<IncrClipboardOwner>> owners_;
};

TEST_P(ArrivingAtTheEnd, TheHelperTakesInTheSecondCopyOfAPair) {
    const ArrivingPairCase& row = GetParam();
    const QString earlier = largeText(0x00E0), text = largeText(0x0100);
    const QString folder = clipboard::largeCopiesFolder();
    // What a row before left in the spool is saved first.
    ASSERT_TRUE(waitFor([] { return spooledBodies().isEmpty(); })) << "captures of a row before still spooled";
    // Another writer, holding the store until the row ends, however it ends.
    sqlite3* opened = nullptr;
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(
        sqlite3_open(noteStorePath().c_str(), &opened) == SQLITE_OK ? opened : nullptr, sqlite3_close);
    ASSERT_TRUE(other);
    if (row.anotherHeld) {
        ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        copyTwice(earlier, -1);
        ASSERT_TRUE(waitFor([&] { return spooledBodies().size() == 1; })) << "the pair before was not captured";
    }
    IncrClipboardOwner& second = copyTwice(text, 2);
    const auto& firstTaken = owners_[owners_.size() - 2]->taken.at(0);
    ASSERT_LE(second.taken.at(0).after - firstTaken.before, 1000u) << "the copies were no double copy";
    ASSERT_TRUE(waitFor([&] { return second.asks == 3; })) << "the second copy's parts were not asked for";

    helper_.terminate();
    constexpr char kTakenIn[] = "are taken to their end";
    waitFor([&] { return out_.contains(kTakenIn) || helper_.state() == QProcess::NotRunning; });
    EXPECT_TRUE(out_.contains(kTakenIn)) << "the helper ended without waiting for the copy still arriving";
    if (row.ownerSendsTheRest) second.allow(-1);
    ASSERT_TRUE(waitFor([&] { return helper_.state() == QProcess::NotRunning; })) << "the helper did not end";
    EXPECT_EQ(helper_.exitStatus(), QProcess::NormalExit);

    QStringList expected;
    if (row.anotherHeld) expected.append(earlier);
    if (row.ownerSendsTheRest) expected.append(text);
    const QStringList spooled = spooledBodies();
    ASSERT_EQ(spooled.size(), expected.size()) << "captures kept at the end";
    for (qsizetype i = 0; i < spooled.size(); ++i)
        EXPECT_TRUE(spooled[i] == expected[i]) << "capture " << i << " is not the text copied, oldest first";
    if (!row.ownerSendsTheRest) {
        EXPECT_TRUE(out_.contains("could not be finished, so it is lost")) << out_.constData();
    }
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(HelperEndToEnd, ArrivingAtTheEnd,
                         ::testing::Values(ArrivingPairCase{"InMemoryIsCaptured", false, true},
                                           ArrivingPairCase{"OnDiskIsCaptured", true, true},
                                           ArrivingPairCase{"OwnerStopsNothingCaptured", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
