// A large text whose transfer begins while another large text is held in
// memory: its bytes wait on disk, its owner served meanwhile, and it is
// told whole once that text is let go; a folder that cannot take them
// leaves it read in memory at once, as before there was a folder. At the
// program's end, a text still arriving is taken in while its owner sends.
#include "platform/large_text_holds.h"
#include "platform/pasteboard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include "tests/support/event_ceiling.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/served_on_a_thread.h"
#include "tests/support/incr_clipboard_owner.h"

namespace {

// 2.5 MB of UTF-8: two-byte and three-byte characters in turn with ASCII
// between, so that chunk and slice edges fall inside characters.
QString mixedText() {
    QString text;
    for (int i = 0; text.size() < 1'000'000; ++i) {
        text.append(QChar(0x00E0 + i % 32));    // two bytes
        text.append(QChar(0xAC00 + i % 11172));  // three bytes
        if (i % 50 == 49) text.append(u'\n');
    }
    return text;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

qint64 bytesIn(const QString& folder) {
    qint64 bytes = 0;
    for (const QString& name : filesIn(folder)) bytes += QFileInfo(folder + "/" + name).size();
    return bytes;
}

struct Read {
    std::optional<std::optional<QString>> text;
    platform::LargeTextHolds::Hold hold;
};

// Starts a background read of the owner's change, as the watcher does.
void readChange(platform::GeneralPasteboard& pasteboard, testsupport::IncrClipboardOwner& owner, Read& read) {
    const long before = pasteboard.changeCount();
    owner.take();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    pasteboard.readPlainText([&](std::optional<QString> text) {
        read.text = std::move(text);
        read.hold = pasteboard.readHold();
    });
}

bool serveUntil(testsupport::IncrClipboardOwner& owner, const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
            owner.serve();
            return done();
        },
        testsupport::kEventCeilingMs);
}

void expectWhole(const std::optional<QString>& read, const QString& text) {
    ASSERT_TRUE(read) << "no text";
    const auto differ = std::mismatch(read->begin(), read->end(), text.begin(), text.end());
    EXPECT_TRUE(*read == text) << "read " << read->size() << " characters of " << text.size() << ", the first "
                               << differ.first - read->begin() << " as sent";
}

// Chunks of several sizes, none a whole number of characters.
class OnDisk : public ::testing::TestWithParam<int> {};

TEST_P(OnDisk, ATextBegunWhileAnotherIsHeldWaitsOnDiskAndComesWhole) {
    testsupport::TempDir state;
    const QString folder = QString::fromStdString(state.file("Large Copies"));
    platform::QtGeneralPasteboard pasteboard;
    pasteboard.keepLargeTextsIn(folder);
    auto held = platform::LargeTextHolds::take(platform::LargeTextHolds::nextOrder());

    const QString text = mixedText();
    const QByteArray bytes = text.toUtf8();
    testsupport::IncrClipboardOwner owner(bytes, GetParam());
    owner.allow(-1);
    Read read;
    readChange(pasteboard, owner, read);
    // Its owner is served to the end, and every byte is on disk.
    ASSERT_TRUE(serveUntil(owner, [&] { return owner.sentWhole && bytesIn(folder) == bytes.size(); }))
        << bytesIn(folder) << " bytes on disk of " << bytes.size();
    QTest::qWait(100);
    EXPECT_FALSE(read.text) << "told while another large text was held";

    held.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.text.has_value(); }, testsupport::kEventCeilingMs));
    expectWhole(*read.text, text);
    EXPECT_TRUE(read.hold) << "a large text told without its hold";
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(X11ClipboardRead, OnDisk, ::testing::Values(64 * 1024 + 1, 1024 * 1024 + 3, 300'001),
                         [](const auto& info) { return "ChunksOf" + std::to_string(info.param) + "Bytes"; });

// The program's end: a text waiting on disk is read there and then, beside
// the one held, and its read answered; one left past the deadline stays
// on disk, still to be read.
TEST(X11ClipboardRead, ATextOnDiskIsReadAtOnceWhenTheProgramEnds) {
    testsupport::TempDir state;
    const QString folder = QString::fromStdString(state.file("Large Copies"));
    platform::QtGeneralPasteboard pasteboard;
    pasteboard.keepLargeTextsIn(folder);
    const auto held = platform::LargeTextHolds::take(platform::LargeTextHolds::nextOrder());

    const QString text = mixedText();
    const QByteArray bytes = text.toUtf8();
    testsupport::IncrClipboardOwner owner(bytes, 300'001);
    owner.allow(-1);
    Read read;
    readChange(pasteboard, owner, read);
    ASSERT_TRUE(serveUntil(owner, [&] { return owner.sentWhole && bytesIn(folder) == bytes.size(); }));
    QTest::qWait(100);

    EXPECT_EQ(pasteboard.finishTextsOnDisk(QDeadlineTimer(0)), 1u) << "read past its deadline";
    EXPECT_FALSE(read.text);
    EXPECT_EQ(filesIn(folder).size(), 1);

    EXPECT_EQ(pasteboard.finishTextsOnDisk(QDeadlineTimer(testsupport::kEventCeilingMs)), 0u);
    ASSERT_TRUE(read.text.has_value()) << "not read before it returned";
    expectWhole(*read.text, text);
    EXPECT_TRUE(read.hold) << "a large text told without its hold";
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
}

// The program's end while a large text is arriving, two of its parts in:
// the rest is taken in while its owner sends, and its read answered (a
// text that went to disk, another being held, is read from there next);
// an owner that stops sending, or a deadline that has passed, ends the
// wait with the text lost, never told, and its file gone.
struct ArrivingCase {
    const char* name;
    bool anotherHeld;  // its bytes go to disk
    bool ownerSendsTheRest;
    int deadlineMs = testsupport::kEventCeilingMs;
};

class ArrivingAtTheEnd : public ::testing::TestWithParam<ArrivingCase> {};

TEST_P(ArrivingAtTheEnd, IsTakenInWhileItsOwnerSends) {
    const ArrivingCase& row = GetParam();
    testsupport::TempDir state;
    const QString folder = QString::fromStdString(state.file("Large Copies"));
    platform::QtGeneralPasteboard pasteboard;
    pasteboard.keepLargeTextsIn(folder);
    platform::LargeTextHolds::Hold held;
    if (row.anotherHeld) held = platform::LargeTextHolds::take(platform::LargeTextHolds::nextOrder());

    const QString text = mixedText();
    testsupport::IncrClipboardOwner owner(text.toUtf8(), 300'001);
    owner.allow(2);
    Read read;
    readChange(pasteboard, owner, read);
    // Two parts taken, the third asked for and not sent.
    ASSERT_TRUE(serveUntil(owner, [&] { return owner.asks == 3; })) << owner.asks << " parts asked for";
    QTest::qWait(100);
    ASSERT_FALSE(read.text);
    if (row.ownerSendsTheRest) owner.allow(-1);

    const QDeadlineTimer deadline(row.deadlineMs);
    std::size_t lost = 0;
    {
        testsupport::ServedOnAThread served(owner);
        lost = pasteboard.finishTransfers(deadline);
    }
    const bool finished = row.ownerSendsTheRest && row.deadlineMs > 0;
    EXPECT_EQ(lost, finished ? 0u : 1u);
    if (!finished) {
        EXPECT_FALSE(read.text && *read.text) << "a text given up on was told";
        if (!row.ownerSendsTheRest) {
            EXPECT_FALSE(deadline.hasExpired()) << "waited past its owner's silence";
        }
        EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
        return;
    }
    if (row.anotherHeld) {
        EXPECT_FALSE(read.text) << "read into memory beside the text held";
        EXPECT_EQ(pasteboard.finishTextsOnDisk(QDeadlineTimer(testsupport::kEventCeilingMs)), 0u);
    }
    ASSERT_TRUE(read.text.has_value()) << "not answered by the end";
    expectWhole(*read.text, text);
    EXPECT_TRUE(read.hold) << "a large text told without its hold";
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(X11ClipboardRead, ArrivingAtTheEnd,
                         ::testing::Values(ArrivingCase{"InMemoryIsFinished", false, true},
                                           ArrivingCase{"OnDiskIsFinishedThenRead", true, true},
                                           ArrivingCase{"OwnerThatStopsIsGivenUp", true, false},
                                           ArrivingCase{"PastTheDeadlineIsGivenUp", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two large texts at the end, the second answered while the first was
// arriving: they are taken in turn, the second to disk while the first is
// held, so that one is in memory at a time, and read from there next.
TEST(X11ClipboardRead, TextsArrivingAtTheEndAreTakenInTurn) {
    testsupport::TempDir state;
    const QString folder = QString::fromStdString(state.file("Large Copies"));
    platform::QtGeneralPasteboard pasteboard;
    pasteboard.keepLargeTextsIn(folder);

    const QString first = mixedText(), second = first + "second";
    testsupport::IncrClipboardOwner firstOwner(first.toUtf8(), 300'001), secondOwner(second.toUtf8(), 300'001);
    firstOwner.allow(1);
    Read firstRead, secondRead;
    readChange(pasteboard, firstOwner, firstRead);
    ASSERT_TRUE(serveUntil(firstOwner, [&] { return firstOwner.asks == 2; }));
    readChange(pasteboard, secondOwner, secondRead);
    ASSERT_TRUE(serveUntil(secondOwner, [&] { return secondOwner.requests == 1; }));
    QTest::qWait(100);
    ASSERT_EQ(secondOwner.asks, 0) << "the second transfer began beside the first";
    firstOwner.allow(-1);
    secondOwner.allow(-1);

    std::size_t lost = 0;
    {
        testsupport::ServedOnAThread servedFirst(firstOwner), servedSecond(secondOwner);
        lost = pasteboard.finishTransfers(QDeadlineTimer(testsupport::kEventCeilingMs));
    }
    EXPECT_EQ(lost, 0u);
    ASSERT_TRUE(firstRead.text.has_value()) << "the first not answered by the end";
    expectWhole(*firstRead.text, first);
    EXPECT_FALSE(secondRead.text) << "the second read into memory beside the first";
    EXPECT_EQ(pasteboard.finishTextsOnDisk(QDeadlineTimer(testsupport::kEventCeilingMs)), 0u);
    ASSERT_TRUE(secondRead.text.has_value()) << "the second not answered by the end";
    expectWhole(*secondRead.text, second);
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
}

// A folder that cannot be made, and a disk that fills partway: the text is
// read in memory beside the one held, whole, and nothing stays on disk.
struct FaultCase {
    const char* name;
    bool diskFills;
    bool link = false;
};

class FolderFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FolderFault, TheTextIsReadInMemoryAtOnce) {
    testsupport::TempDir state;
    std::optional<testsupport::SmallDisk> disk;
    QString folder = QString::fromStdString(state.file("Large Copies")), elsewhere;
    if (GetParam().diskFills) {
        disk.emplace(1024 * 1024);
        if (!disk->available()) GTEST_SKIP() << "cannot mount a small disk here: " << disk->why();
        folder = QString::fromStdString(disk->path());
    } else if (GetParam().link) {
        // A link where the folder would be, to a folder of the user's that
        // holds a file named as the helper names its own.
        elsewhere = QString::fromStdString(state.file("elsewhere"));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        QFile users(elsewhere + "/copy.users");
        ASSERT_TRUE(users.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(elsewhere, folder));
    } else {
        // A file where the folder would be.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    platform::QtGeneralPasteboard pasteboard;
    pasteboard.keepLargeTextsIn(folder);
    const auto held = platform::LargeTextHolds::take(platform::LargeTextHolds::nextOrder());

    const QString text = mixedText();
    testsupport::IncrClipboardOwner owner(text.toUtf8(), 64 * 1024 + 1);
    owner.allow(-1);
    Read read;
    readChange(pasteboard, owner, read);
    ASSERT_TRUE(serveUntil(owner, [&] { return read.text.has_value(); })) << "not told while the other was held";
    expectWhole(*read.text, text);
    EXPECT_TRUE(read.hold);
    if (!elsewhere.isEmpty()) {
        EXPECT_EQ(filesIn(elsewhere), QStringList{"copy.users"});
        return;
    }
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(X11ClipboardRead, FolderFault,
                         ::testing::Values(FaultCase{"FolderCannotBeMade", false}, FaultCase{"DiskFillsPartway", true},
                                           FaultCase{"FolderIsALink", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
