// The real helper under Xvfb, copies made by xclip: a large double copy
// made while the helper still holds another large text keeps its bytes on
// disk until that text is saved, and loses nothing by it, nor by the
// helper's end while it waits there.
#include "clipboard/app_delegate.h"
#include "clipboard/capture_spool.h"
#include "store/note_store_location.h"
#include "tests/clipboard/clipboard_copier.h"
#include "tests/clipboard/helper_process.h"

#include <QApplication>
#include <QDir>
#include <sqlite3.h>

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

// Whether the second pair's second copy is its first one's text, and
// whether the helper is ended while that pair waits on disk.
struct LargePairCase {
    const char* name;
    bool secondCopySame;
    bool quitWhileOnDisk;
};

class LargeCopies : public ::testing::TestWithParam<LargePairCase> {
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
        copier_.reset();
        helper_.terminate();
        helper_.waitForFinished(5000);
    }
    void copyTwice(const QString& first, const QString& second) { ASSERT_TRUE(copier_->copyTwice(first, second)); }

    // The notes made since the helper started, newest first.
    QStringList newNotes() const { return noteBodies().mid(0, noteBodies().size() - before_); }

    QProcess helper_;
    QByteArray out_;
    qsizetype before_ = 0;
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

}  // namespace
