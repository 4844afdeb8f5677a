// Reading the clipboard under Xvfb from owners that answer in chunks or
// never answer at all.
#include "platform/pasteboard.h"
#include "platform/pasteboard_x11_reader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include "tests/support/fake_clock.h"
#include "tests/support/served_on_a_thread.h"
#include "tests/support/incr_clipboard_owner.h"
#include "tests/support/late_clipboard_owner.h"
#include "tests/support/mute_clipboard_owner.h"
#include "tests/support/event_ceiling.h"

namespace {

// Copies like an editor: owns the clipboard until the next copy, and
// answers on a thread of its own. A read that gave up leaves it serving
// (its late answer goes to a window that is gone), as Qt and GTK owners do.
class Copier {
public:
    explicit Copier(const QByteArray& text) {
        owner_.take(text);
        served_.emplace(owner_);
    }

private:
    testsupport::LateClipboardOwner owner_{0};
    std::optional<testsupport::ServedOnAThread<testsupport::LateClipboardOwner>> served_;
};

// Reads as the watcher does: "no text" is read again at the next poll, since
// a change can be seen before the new owner is in place.
std::optional<QString> readInBackground(platform::GeneralPasteboard& pasteboard, long before) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    for (int poll = 0; poll < 30; ++poll) {
        std::optional<std::optional<QString>> result;
        pasteboard.readPlainText([&](std::optional<QString> text) { result = std::move(text); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, testsupport::kEventCeilingMs));
        if (result && *result) return *result;
        QTest::qWait(100);
    }
    return std::nullopt;
}

// One background read of an owner this thread serves meanwhile.
std::optional<QString> readServing(platform::GeneralPasteboard& pasteboard, testsupport::LateClipboardOwner& owner) {
    std::optional<std::optional<QString>> result;
    pasteboard.readPlainText([&](std::optional<QString> read) { result = std::move(read); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            owner.serve();
            return result.has_value();
        },
        testsupport::kEventCeilingMs));
    return result.value_or(std::nullopt);
}

// Says where a large text read differs, not the texts themselves.
void expectWhole(const std::optional<QString>& read, const QString& text) {
    ASSERT_TRUE(read) << "no text";
    const auto differ = std::mismatch(read->begin(), read->end(), text.begin(), text.end());
    EXPECT_TRUE(*read == text) << "read " << read->size() << " characters of " << text.size()
                               << ", the first " << differ.first - read->begin() << " as sent";
}

// A text far beyond one property arrives in chunks (INCR), whole, to a
// background read and to a blocking one: in chunks smaller than what the
// reader takes at a time, in chunks of several of its slices, whose last
// one asks for the next chunk while the slices before it are still on their
// way, and in chunks that grow from one to the next, where a slice asked
// for past a chunk's end would take (and delete) the end of the next. A
// blocking read that gave up on the owner first (nobody served it) leaves
// them sound: the owner answers that request late, into a window that no
// longer exists, and serves on; that answer reaches no later read.
class ChunkedText : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(ChunkedText, ArrivesWholeThroughChunks) {
    platform::QtGeneralPasteboard pasteboard;
    // 3.6 MB of Hangul: chunk edges cut its characters.
    QString text;
    for (int i = 0; text.size() < 1'200'000; ++i) text.append(QChar(0xAC00 + i % 11172));
    testsupport::IncrClipboardOwner owner(text.toUtf8(), GetParam());
    owner.allow(-1);
    const long before = pasteboard.changeCount();
    owner.take();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    EXPECT_EQ(pasteboard.plainText(), std::nullopt);

    testsupport::ServedOnAThread served(owner);
    expectWhole(readInBackground(pasteboard, before), text);
    // The blocking read's own loop, patient enough that no stall of the
    // owner's thread decides it.
    const std::unique_ptr<platform::X11ClipboardReader> reader = platform::X11ClipboardReader::open();
    ASSERT_TRUE(reader);
    expectWhole(reader->readNow(testsupport::kEventCeilingMs), text);
}

INSTANTIATE_TEST_SUITE_P(X11ClipboardRead, ChunkedText,
                         ::testing::Values(std::vector{64 * 1024}, std::vector{1024 * 1024 + 3},
                                           std::vector{64 * 1024, 1024 * 1024 + 3, 1024 * 1024 + 300 * 1024}),
                         [](const auto& info) {
                             std::string name = "ChunksOf";
                             for (const int bytes : info.param)
                                 name += (name.size() > 8 ? "Then" : "") + std::to_string(bytes);
                             return name + "Bytes";
                         });

// A text over the largest taken (64 MiB as sent) is no text, said as soon
// as that is known, yet its transfer is still taken to its end: an owner
// that serves nothing else until then (xclip) would otherwise wait for its
// next chunk to be asked for forever, and never paste again. Whether or not
// the owner gave the text's size up front; a caller that waits is answered
// before the transfer's end, which goes on once it has its answer.
struct OverTheCapCase {
    const char* name;
    bool sizeGiven;
    bool waited;
};

class TextOverTheCap : public ::testing::TestWithParam<OverTheCapCase> {};

TEST_P(TextOverTheCap, IsNoTextAndItsOwnerStillFinishes) {
    const QByteArray text(platform::GeneralPasteboard::kLargestTextBytes + 4 * 1024 * 1024, 'o');
    testsupport::IncrClipboardOwner owner(text, 1024 * 1024, testsupport::IncrClipboardOwner::Transfers::OneAtATime);
    if (!GetParam().sizeGiven) owner.announce(0);
    owner.allow(-1);
    const std::unique_ptr<platform::X11ClipboardReader> reader = platform::X11ClipboardReader::open();
    ASSERT_TRUE(reader);
    const long before = reader->changeCount();
    owner.take();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->changeCount() > before; }, testsupport::kEventCeilingMs));

    std::optional<std::optional<QString>> read;
    bool unanswered = true;
    {
        testsupport::ServedOnAThread served(owner);
        if (GetParam().waited) {
            read = reader->readNow(testsupport::kEventCeilingMs);
            unanswered = reader->lastReadUnanswered();
        } else {
            reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> got) {
                read = std::move(got);
                unanswered = reader->lastReadUnanswered();
            });
            ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value(); }, testsupport::kEventCeilingMs));
        }
    }
    EXPECT_EQ(*read, std::nullopt);
    EXPECT_FALSE(unanswered);
    // Chunks go only as the reader asks: it has not taken the last few yet.
    if (GetParam().waited) {
        EXPECT_FALSE(owner.sentWhole) << "the waiting caller was held to the transfer's end";
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            owner.serve();
            return owner.sentWhole;
        },
        testsupport::kEventCeilingMs))
        << "the owner still waits for its next chunk to be asked for";
}

INSTANTIATE_TEST_SUITE_P(X11ClipboardRead, TextOverTheCap,
                         ::testing::Values(OverTheCapCase{"SizeGivenInTheBackground", true, false},
                                           OverTheCapCase{"SizeNotGivenInTheBackground", false, false},
                                           OverTheCapCase{"SizeNotGivenForAWaitingCaller", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy made as soon as the reader is open is told: the server may handle
// the copying program's request before the one this reader sent just
// before it to be told of changes.
TEST(X11ClipboardRead, ACopyMadeOnceTheReaderIsOpenIsTold) {
    for (int round = 0; round < 40; ++round) {
        testsupport::IncrClipboardOwner owner("x", 1);
        const std::unique_ptr<platform::X11ClipboardReader> reader = platform::X11ClipboardReader::open();
        ASSERT_TRUE(reader);
        owner.take();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->changeCount() > 0; }, testsupport::kEventCeilingMs))
            << "round " << round;
    }
}

// The owner answers while this thread does other work; the next read, started
// before the event loop has taken that answer in, leaves it to the first.
TEST(X11ClipboardRead, AnAnswerThatCameInWhileBusyStaysWithItsRead) {
    platform::QtGeneralPasteboard pasteboard;
    const long before = pasteboard.changeCount();
    Copier copier("answered while busy");
    ASSERT_EQ(readInBackground(pasteboard, before), "answered while busy");

    std::vector<std::optional<QString>> answers;
    pasteboard.readPlainText([&](std::optional<QString> text) { answers.push_back(std::move(text)); });
    QThread::msleep(500);  // busy: the answer waits on the socket
    pasteboard.readPlainText([&](std::optional<QString> text) { answers.push_back(std::move(text)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, testsupport::kEventCeilingMs));
    EXPECT_EQ(answers[0], "answered while busy");
    EXPECT_EQ(answers[1], "answered while busy");
}

// An owner that works 1.2 s on each request before the next (a large text
// under load) still answers every one, also those given up on: asked again
// as often as before, it would never catch up.
TEST(X11ClipboardRead, ABusyOwnerIsReadAndAskedOnlyAFewTimes) {
    platform::QtGeneralPasteboard pasteboard;
    const long before = pasteboard.changeCount();
    testsupport::LateClipboardOwner owner(1200, true);
    owner.take("from a busy owner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    // As the watcher reads: a read the owner left unanswered is read again.
    std::optional<QString> text;
    int reads = 0;
    QElapsedTimer waited;
    waited.start();
    while (!text && waited.elapsed() < 40000) {
        ++reads;
        text = readServing(pasteboard, owner);
    }
    EXPECT_EQ(text, "from a busy owner");
    EXPECT_LE(reads, 4);
}

// An owner that refuses requests older than its copy, as the convention
// asks, is read whether the server told of its copy (the request carries the
// copy's time) or the copy came before the pasteboard opened (the server's
// time of the read stands for it).
TEST(X11ClipboardRead, AnOwnerThatRefusesOlderRequestsIsRead) {
    for (const bool takenBeforeOpening : {true, false}) {
        SCOPED_TRACE(takenBeforeOpening ? "taken before the pasteboard opened" : "taken after");
        testsupport::LateClipboardOwner owner(0, false, true);
        if (takenBeforeOpening) owner.take("held by a careful owner");
        platform::QtGeneralPasteboard pasteboard;
        if (!takenBeforeOpening) {
            const long before = pasteboard.changeCount();
            owner.take("held by a careful owner");
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
        }
        EXPECT_EQ(readServing(pasteboard, owner), "held by a careful owner");
    }
}

TEST(X11ClipboardRead, AMuteOwnerReadsAsNoTextAndTheNextOwnerIsReadAtOnce) {
    platform::QtGeneralPasteboard pasteboard;
    long before = pasteboard.changeCount();
    testsupport::MuteClipboardOwner mute;
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    EXPECT_EQ(pasteboard.plainText(), std::nullopt);

    // A read of the mute owner is still open when another program copies:
    // the new read gets the new owner's text, and the mute one goes on to
    // its own patience, ending as no text.
    std::optional<std::optional<QString>> muteRead, nextRead;
    pasteboard.readPlainText([&](std::optional<QString> text) { muteRead = std::move(text); });
    before = pasteboard.changeCount();
    Copier copier("after the mute owner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before && !mute.owns(); }, testsupport::kEventCeilingMs));
    const bool mutePatienceOver = muteRead.has_value();
    pasteboard.readPlainText([&](std::optional<QString> text) { nextRead = std::move(text); });
    if (!mutePatienceOver) {
        EXPECT_FALSE(muteRead.has_value()) << "cut short by the newer read";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return muteRead && nextRead; }, testsupport::kEventCeilingMs));
    EXPECT_EQ(*muteRead, std::nullopt);
    EXPECT_EQ(*nextRead, "after the mute owner");
}

// One text in chunks at a time: a read answered in chunks while another
// text is arriving asks for none until that text is in. Then its owner's
// waiting transfer is started, and, while its change is still the
// clipboard's, it is asked again too: an owner that gave that transfer up
// answers anew, one busy with it answers nothing new. Once a newer change
// is known nothing can be asked again, so a transfer given up leaves no
// text, and the newer owner is never asked. The texts come in order, each
// whole.
struct HeldTransferCase {
    const char* name;
    testsupport::IncrClipboardOwner::Transfers transfers;
    bool givesUpWaiting;  // the second owner drops its transfer while held
    bool newerChange;     // a newer change is known when the first text is in
    bool secondRead;
};

class HeldTransfer : public ::testing::TestWithParam<HeldTransferCase> {};

TEST_P(HeldTransfer, ATextInChunksWaitsForTheOneArrivingBeforeIt) {
    const HeldTransferCase& row = GetParam();
    platform::QtGeneralPasteboard pasteboard;
    const QByteArray firstText(300'000, 'a'), secondText(200'000, 'b');
    testsupport::IncrClipboardOwner first(firstText, 64 * 1024), second(secondText, 64 * 1024, row.transfers);
    testsupport::LateClipboardOwner third(0);
    std::vector<std::optional<QString>> read;  // in the order the reads ended
    bool secondBegunBeside = false;
    const auto readChange = [&](auto& owner) {
        const long before = pasteboard.changeCount();
        owner.take();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
        pasteboard.readPlainText([&](std::optional<QString> text) { read.push_back(std::move(text)); });
    };
    const auto serveUntil = [&](const auto& done) {
        return QTest::qWaitFor(
            [&] {
                first.serve();
                second.serve();
                if (third.taken()) third.serve();
                if (second.asks > 0 && !first.sentWhole) secondBegunBeside = true;
                return done();
            },
            testsupport::kEventCeilingMs);
    };

    readChange(first);
    ASSERT_TRUE(serveUntil([&] { return first.asks > 0; })) << "the first transfer began";
    readChange(second);
    ASSERT_TRUE(serveUntil([&] { return second.requests > 0; })) << "the second answered in chunks";
    // The first text's next chunk goes after that answer: once the reader
    // asks for the one after it, it has taken in the answer.
    first.allow(1);
    ASSERT_TRUE(serveUntil([&] { return first.asks > 1; }));
    if (row.givesUpWaiting) second.dropUnstartedTransfers();
    if (row.newerChange) {
        const long before = pasteboard.changeCount();
        third.take("a newer copy");
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));
    }
    first.allow(-1);
    second.allow(-1);
    ASSERT_TRUE(serveUntil([&] { return read.size() == 2; }));
    EXPECT_FALSE(secondBegunBeside) << "the second text's chunks were asked for while the first arrived";
    EXPECT_EQ(read[0], QString::fromLatin1(firstText));
    const auto expected = row.secondRead ? std::optional(QString::fromLatin1(secondText)) : std::nullopt;
    EXPECT_TRUE(read[1] == expected) << "the second read gave "
                                     << (read[1] ? std::to_string(read[1]->size()) + " characters" : "no text");
    EXPECT_EQ(third.answered, 0) << "the newer owner was asked for an older change's text";
}

using Transfers = testsupport::IncrClipboardOwner::Transfers;
INSTANTIATE_TEST_SUITE_P(
    X11ClipboardRead, HeldTransfer,
    ::testing::Values(HeldTransferCase{"StillTheClipboards", Transfers::SideBySide, false, false, true},
                      HeldTransferCase{"NewerChangeKnown", Transfers::SideBySide, false, true, true},
                      HeldTransferCase{"OwnerBusyWithItStillTheClipboards", Transfers::OneAtATime, false, false, true},
                      HeldTransferCase{"OwnerBusyWithItNewerChangeKnown", Transfers::OneAtATime, false, true, true},
                      HeldTransferCase{"OwnerGaveItUpStillTheClipboards", Transfers::SideBySide, true, false, true},
                      HeldTransferCase{"OwnerGaveItUpNewerChangeKnown", Transfers::SideBySide, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One window copies twice and answers the first copy's request late, after
// its second copy (a program over a slow link; its clock is this test's):
// the answer comes from the window that made the change, so it is that
// change's text, and it comes its delay after the request came, not after
// the second copy, however long the copies were apart.
TEST(X11ClipboardRead, AWindowThatCopiedAgainAnswersTheFirstRequestWithItsText) {
    // Opened first, as the helper is: its request for change notices goes
    // ahead of the window's connection, so the first copy is told.
    const std::unique_ptr<platform::X11ClipboardReader> reader = platform::X11ClipboardReader::open();
    ASSERT_TRUE(reader);
    testsupport::FakeClock clock;
    testsupport::LateClipboardOwner window(500, false, false, clock);
    const auto copy = [&] {
        const long before = reader->changeCount();
        window.take("copied twice");
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->changeCount() > before; }, testsupport::kEventCeilingMs));
    };
    copy();
    std::optional<std::optional<QString>> first;
    reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> text) { first = std::move(text); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window.serve();
            return window.requests == 1;
        },
        testsupport::kEventCeilingMs));
    clock.advance(0.3);
    copy();
    clock.advance(0.2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window.serve();
            return first.has_value();
        },
        testsupport::kEventCeilingMs))
        << "unanswered 0.5 s after the request came:\n"
        << window.timeline();
    EXPECT_EQ(*first, "copied twice");
}

// Many programs answer any request with what they hold, whatever time it
// carries. A request for a change that reaches the program which took the
// clipboard after it (a window copying right after another) is answered
// with that program's text: read as the older change's, two windows taking
// the clipboard in turn make notes of texts copied once. The server is
// held while the other program takes the clipboard, so the request meets
// it every time.
TEST(X11ClipboardRead, AnAnswerThatMayComeFromTheNextOwnerIsNoText) {
    platform::QtGeneralPasteboard pasteboard;
    testsupport::LateClipboardOwner first(0);
    long before = pasteboard.changeCount();
    first.take("copied by the first window");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, testsupport::kEventCeilingMs));

    Display* next = XOpenDisplay(nullptr);
    ASSERT_NE(next, nullptr);
    const Window window = XCreateSimpleWindow(next, DefaultRootWindow(next), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(next, "CLIPBOARD", False);
    const QByteArray nextText = "copied by the next window";
    XGrabServer(next);
    XSync(next, False);
    std::optional<std::optional<QString>> read;
    pasteboard.readPlainText([&](std::optional<QString> text) { read = std::move(text); });
    before = pasteboard.changeCount();
    XSetSelectionOwner(next, clipboard, window, CurrentTime);
    XUngrabServer(next);
    XSync(next, False);
    int answered = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first.serve();
            while (XPending(next) > 0) {
                XEvent event;
                XNextEvent(next, &event);
                if (event.type != SelectionRequest) continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply = testsupport::selectionReplyTo(request);
                XChangeProperty(next, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(nextText.constData()), int(nextText.size()));
                reply.xselection.property = request.property;
                XSendEvent(next, request.requestor, False, 0, &reply);
                XSync(next, False);
                ++answered;
            }
            return read.has_value();
        },
        testsupport::kEventCeilingMs));
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_EQ(first.answered, 0) << "the request reached the first window";
    EXPECT_EQ(answered, 1) << "the request reached the next window";
    EXPECT_EQ(*read, std::nullopt);
    XCloseDisplay(next);
}

// Read on the reader itself, patient enough that no stall of this thread or
// the owners' decides it.
class PatientRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(reader); }
    bool copy(testsupport::LateClipboardOwner& owner, const QByteArray& text) {
        const long before = reader->changeCount();
        owner.take(text);
        return QTest::qWaitFor([&] { return reader->changeCount() > before; }, testsupport::kEventCeilingMs);
    }
    std::unique_ptr<platform::X11ClipboardReader> reader = platform::X11ClipboardReader::open();
};

// The server hands a request to the program that owns the clipboard when
// it handles the request. One the first window was handed before the next
// window copied is answered with the first window's text, however late the
// answer comes: it is that change's text. (Counted as no text, the first
// copy of a pair made while the helper was busy went unread.)
TEST_F(PatientRead, AnAnswerFromTheOwnerTheRequestReachedIsItsChangesText) {
    testsupport::LateClipboardOwner first(testsupport::kEventCeilingMs), next(0);
    ASSERT_TRUE(copy(first, "copied by the first window"));
    std::optional<std::optional<QString>> read;
    reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> text) { read = std::move(text); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first.serve();
            return first.waiting() == 1;
        },
        testsupport::kEventCeilingMs))
        << "the first window was handed the request";
    ASSERT_TRUE(copy(next, "copied by the next window"));
    first.answerFromNowOn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first.serve();
            next.serve();
            return read.has_value();
        },
        testsupport::kEventCeilingMs));
    EXPECT_EQ(*read, "copied by the first window");
    EXPECT_EQ(next.answered, 0);
}

// A window that refuses a request older than the copy it holds, as the
// convention asks, copies twice. A request for its first copy ends as
// refused, whether it reached the window only after the second copy (sent
// late) or was handed over before and refused after: the text it held then
// is gone, which is not "no text", and what it holds now is the second
// copy's (asked for again, a first copy "A" and a second "B" made a note of
// "B").
TEST_F(PatientRead, ARefusalFromAWindowThatCopiedAgainIsSaidRefused) {
    const struct Row {
        const char* name;
        bool reachedAfterTheSecondCopy;
        std::optional<QString> read;
        bool refused;
    } rows[] = {
        {"reached after the second copy", true, std::nullopt, true},
        {"handed over before the second copy", false, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::LateClipboardOwner window(row.reachedAfterTheSecondCopy ? 0 : testsupport::kEventCeilingMs,
                                               false, true);
        ASSERT_TRUE(copy(window, "copied first"));
        std::optional<std::optional<QString>> read;
        bool refused = false;
        const auto readFirstCopy = [&] {
            reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> text) {
                read = std::move(text);
                refused = reader->lastReadRefused();
            });
        };
        if (row.reachedAfterTheSecondCopy) {
            // The reader has not taken in the second copy: its request
            // carries the first one's time, and the server hands it over
            // after the second.
            window.take("copied again");
            readFirstCopy();
        } else {
            readFirstCopy();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    window.serve();
                    return window.waiting() == 1;
                },
                testsupport::kEventCeilingMs));
            ASSERT_TRUE(copy(window, "copied again"));
            window.answerFromNowOn();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                window.serve();
                return read.has_value();
            },
            testsupport::kEventCeilingMs))
            << window.timeline();
        EXPECT_EQ(*read, row.read) << window.timeline();
        EXPECT_EQ(refused, row.refused);
    }
}

// A program that took the clipboard before the server handled a request
// for an older change answers it in chunks, and, as xclip does, serves
// nothing else until that transfer ends. Its answer is not the older
// change's text, but its transfer is taken to its end (else the program
// waits for good, and its own copy is never read), and is the text of its
// own change: the read of that change gets it, whether it began before the
// answer came or after.
TEST_F(PatientRead, ATransferTheNextOwnerBeganForAnOlderRequestIsItsOwnChangesText) {
    for (const bool ownReadFirst : {true, false}) {
        SCOPED_TRACE(ownReadFirst ? "its own change's read began first" : "its own change's read began after");
        testsupport::LateClipboardOwner first(0);
        ASSERT_TRUE(copy(first, "copied by the first window"));
        const QByteArray nextText(300'000, 'n');
        testsupport::IncrClipboardOwner next(nextText, 64 * 1024, testsupport::IncrClipboardOwner::Transfers::OneAtATime);
        // Taken before the reader hears of it: the request for the first
        // change is handed to the next owner.
        const long before = reader->changeCount();
        next.take();
        std::optional<std::optional<QString>> firstRead, nextRead;
        reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> text) { firstRead = std::move(text); });
        const auto readNext = [&] {
            reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> text) { nextRead = std::move(text); });
        };
        if (ownReadFirst) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader->changeCount() > before; }, testsupport::kEventCeilingMs));
            readNext();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                first.serve();
                next.serve();
                return next.requests == 1 && firstRead.has_value();
            },
            testsupport::kEventCeilingMs));
        if (!ownReadFirst) readNext();
        next.allow(-1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                next.serve();
                return nextRead.has_value();
            },
            testsupport::kEventCeilingMs))
            << "the next owner's own change was never read";
        EXPECT_EQ(*firstRead, std::nullopt);
        EXPECT_TRUE(*nextRead == QString::fromLatin1(nextText));
        EXPECT_TRUE(next.sentWhole);
        EXPECT_EQ(first.answered, 0);
    }
}

// A large text in one property is taken a slice per turn of the event
// loop, whole and exact (the slices cut characters: Hangul is three bytes
// each), so that a change made while it arrives is told then, not after
// it as if this thread had been held up.
TEST_F(PatientRead, AChangeMadeWhileALargeTextIsTakenIsToldBeforeItsEnd) {
    QString text;
    for (int i = 0; text.size() < 1'400'000; ++i) text.append(QChar(0xAC00 + i % 11172));
    testsupport::LateClipboardOwner owner(0), next(0);
    ASSERT_TRUE(copy(owner, text.toUtf8()));
    const long before = reader->changeCount();
    std::optional<std::optional<QString>> read;
    long countAtTheEnd = 0;
    bool changed = false;
    QTimer meanwhile;
    reader->read(testsupport::kEventCeilingMs, [&](std::optional<QString> whole) {
        read = std::move(whole);
        countAtTheEnd = reader->changeCount();
        meanwhile.stop();
    });
    // Between turns: the next window copies as soon as the text is sent.
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        owner.serve();
        if (owner.answered > 0 && !changed) {
            changed = true;
            next.take("copied while the large text arrived");
        }
    });
    meanwhile.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value(); }, testsupport::kEventCeilingMs));
    ASSERT_TRUE(*read);
    EXPECT_TRUE(**read == text) << "read " << (*read)->size() << " characters of " << text.size();
    EXPECT_TRUE(changed);
    EXPECT_GT(countAtTheEnd, before) << "the change was told only once the text was in";
}

}  // namespace
