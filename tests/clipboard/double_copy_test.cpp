// The double-copy rule on virtual time: the pasteboard is polled every
// 0.1 s, so copies are seen at the next tick.
#include "clipboard/double_copy.h"
#include "tests/clipboard/fake_pasteboard.h"
#include "tests/support/fake_timers.h"

#include <gtest/gtest.h>

namespace {

using clipboard::Pasteboard::watchDoubleCopy;

struct Copy {
    double at;         // seconds after the watch started
    const char* text;  // nullptr: an image
};

struct ScheduleCase {
    const char* name;
    std::vector<Copy> copies;
    std::vector<QString> detected;
};

class DoubleCopySchedule : public ::testing::TestWithParam<ScheduleCase> {};

const QString kPrecomposed = QString::fromUtf8("caf\u00e9");
const QString kDecomposed = QString::fromUtf8("cafe\u0301");

TEST_P(DoubleCopySchedule, ReportsExactlyTheExpectedPairs) {
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers(clock);
    testsupport::FakePasteboard pasteboard;
    pasteboard.copy("on the pasteboard before start");
    std::vector<QString> detected;
    auto watch =
        watchDoubleCopy(pasteboard, timers, clock, [&](const QString& text, auto) { detected.push_back(text); });

    double now = 0;
    for (const Copy& copy : GetParam().copies) {
        timers.advance(copy.at - now);
        now = copy.at;
        if (copy.text) {
            pasteboard.copy(QString::fromUtf8(copy.text));
        } else {
            pasteboard.copyImage();
        }
    }
    timers.advance(3.0);
    EXPECT_EQ(detected, GetParam().detected);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, DoubleCopySchedule,
    ::testing::Values(
        ScheduleCase{"SameTextPointFourApartIsOnePair", {{0.05, "abc"}, {0.45, "abc"}}, {"abc"}},
        ScheduleCase{"ExactlyOneSecondApartStillPairs", {{0.05, "abc"}, {1.05, "abc"}}, {"abc"}},
        ScheduleCase{"OnePointTwoApartDoesNotPair", {{0.05, "abc"}, {1.25, "abc"}}, {}},
        ScheduleCase{"LateCopyStartsANewPair", {{0.05, "abc"}, {1.25, "abc"}, {1.65, "abc"}}, {"abc"}},
        ScheduleCase{"ThreeQuickCopiesGiveOne", {{0.05, "x"}, {0.25, "x"}, {0.45, "x"}}, {"x"}},
        ScheduleCase{"FourQuickCopiesGiveTwo", {{0.05, "x"}, {0.25, "x"}, {0.45, "x"}, {0.65, "x"}}, {"x", "x"}},
        ScheduleCase{"OtherTextBetweenBreaksThePair", {{0.05, "abc"}, {0.25, "abd"}, {0.45, "abc"}}, {}},
        ScheduleCase{"OneCopyAfterStartIsOnlyTheFirstOfAPair", {{0.05, "on the pasteboard before start"}}, {}},
        ScheduleCase{"PrecomposedAndDecomposedAreTheSameText",
                     {{0.05, "caf\u00e9"}, {0.35, "cafe\u0301"}},
                     {QString::fromUtf8("cafe\u0301")}},
        ScheduleCase{"AnImageIsNoCopyAndLeavesThePairOpen", {{0.05, "abc"}, {0.25, nullptr}, {0.45, "abc"}}, {"abc"}},
        ScheduleCase{"TwoChangesBetweenTicksAreOneCopy", {{0.05, "abc"}, {0.06, "abc"}}, {}},
        ScheduleCase{"EmptyTextPairsLikeAnyOther", {{0.05, ""}, {0.25, ""}}, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StallCase {
    const char* name;
    double firstMadeAt, secondMadeAt;  // the server's times of the two copies
    double stalledFrom, stalledUntil;  // the helper runs nothing meanwhile
    bool pairs;
    const char* secondText = "twice";  // the first copy is of "twice"
};

class DoubleCopyUnderAStall : public ::testing::TestWithParam<StallCase> {};

// The copies are timed by the server's time of each change, not by when the
// helper gets round to them: a stall pairs the copies a quick helper would.
// Both made while it was held up, only the second can be read: one window
// may have copied two texts, so they never pair.
TEST_P(DoubleCopyUnderAStall, PairsAsTheCopiesWereMade) {
    const StallCase& c = GetParam();
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers(clock);
    testsupport::FakePasteboard pasteboard;
    std::vector<QString> detected;
    auto watch =
        watchDoubleCopy(pasteboard, timers, clock, [&](const QString& text, auto) { detected.push_back(text); });
    const double serverOffset = 5000;  // the server's clock counts from its own start
    std::vector<std::pair<double, double>> events{{c.firstMadeAt, 1}, {c.secondMadeAt, 2}};
    double now = 0;
    auto runUntil = [&](double until) {
        // Nothing runs while stalled; the ticks due meanwhile come at its end.
        if (until > c.stalledFrom && now < c.stalledUntil) {
            if (now < c.stalledFrom) timers.advance(c.stalledFrom - now);
            clock.advance(std::max(0.0, std::min(until, c.stalledUntil) - std::max(now, c.stalledFrom)));
            now = std::min(until, c.stalledUntil);
        }
        if (until > now) timers.advance(until - now);
        now = std::max(now, until);
    };
    for (const auto& [at, copy] : events) {
        runUntil(at);
        pasteboard.time = serverOffset + at;
        pasteboard.owner = 7;
        pasteboard.copy(copy == 1 ? "twice" : c.secondText);
    }
    runUntil(c.secondMadeAt + 3);
    EXPECT_EQ(detected.size(), c.pairs ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, DoubleCopyUnderAStall,
    ::testing::Values(StallCase{"OnePointFiveApartFirstSeenLateDoNotPair", 0.05, 1.55, 0.0, 0.9, false},
                      StallCase{"PointNineApartSecondSeenLatePair", 0.05, 0.95, 0.3, 1.2, true},
                      StallCase{"OnePointFiveApartQuickDoNotPair", 0.05, 1.55, 10, 10, false},
                      StallCase{"PointNineApartQuickPair", 0.05, 0.95, 10, 10, true},
                      StallCase{"SecondSeenLateWithOtherTextDoNotPair", 0.05, 0.95, 0.3, 1.2, false, "other"},
                      // Both made while held up: only the second is read.
                      StallCase{"BothWhileStalledTwoTextsDoNotPair", 0.2, 0.5, 0.1, 1.5, false, "other"},
                      StallCase{"BothWhileStalledSameTextUnknownFirstDoNotPair", 0.2, 0.5, 0.1, 1.5, false},
                      StallCase{"BothWhileStalledOnePointTwoApartDoNotPair", 0.2, 1.4, 0.1, 2.0, false},
                      StallCase{"BothWhileStalledOneProgramTakingItTwiceIsOneCopy", 0.2, 0.22, 0.1, 1.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An owner that says it has no text is asked once, not at every tick for
// as long as its image stays; the next copy is read at once.
TEST(PasteboardWatcher, AsksAnImageOnceAndSeesTheNextTextAtOnce) {
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers(clock);
    testsupport::FakePasteboard pasteboard;
    std::vector<QString> seen;
    clipboard::PasteboardWatcher watcher(pasteboard, pasteboard.changeCount(), timers,
                                         [&](const QString& text, auto) { seen.push_back(text); });
    watcher.start(0.1);

    timers.advance(0.05);
    pasteboard.copyImage();
    timers.advance(1.0);  // ten ticks with the image
    EXPECT_EQ(pasteboard.textReads, 1);
    EXPECT_TRUE(seen.empty());

    pasteboard.copy("text at last");
    timers.advance(0.1);
    EXPECT_EQ(seen, std::vector<QString>{"text at last"});
    timers.advance(0.5);
    EXPECT_EQ(pasteboard.textReads, 2) << "an unchanged count reads nothing";
}

TEST(PasteboardWatcher, ACopyLandingWhileTheLastOneIsHandledIsNotLost) {
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers(clock);
    testsupport::FakePasteboard pasteboard;
    std::vector<QString> seen;
    clipboard::PasteboardWatcher watcher(pasteboard, pasteboard.changeCount(), timers, [&](const QString& text, auto) {
        seen.push_back(text);
        if (text == "first") pasteboard.copy("second");
    });
    watcher.start(0.1);
    pasteboard.copy("first");
    timers.advance(0.3);
    EXPECT_EQ(seen, (std::vector<QString>{"first", "second"}));
}

// A watcher polling every 0.1 s of virtual time, recording what it reports.
class Watching : public ::testing::Test {
protected:
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers{clock};
    testsupport::FakePasteboard pasteboard;
    std::vector<QString> seen;
    clipboard::PasteboardWatcher watcher{pasteboard, pasteboard.changeCount(), timers,
                                         [this](const QString& text, auto) { seen.push_back(text); }};
    void SetUp() override {
        watcher.start(0.1);
        pasteboard.mute = true;
    }
};

// A clipboard owner that never answers: its read is given up as "no text",
// the count is kept so that it is read again, and a copy by another program
// a while later is read and reported at once, beside the mute read.
TEST_F(Watching, AMuteOwnerHoldsUpNothingAndIsReadAgainUntilItAnswers) {
    pasteboard.time = 100.0;
    pasteboard.copy("from the mute owner");
    timers.advance(0.5);
    EXPECT_EQ(pasteboard.textReads, 1) << "one read in flight per change";
    pasteboard.answer(std::nullopt);  // the read timed out
    timers.advance(0.1);
    EXPECT_EQ(pasteboard.textReads, 2) << "the change is read again";

    pasteboard.time = 101.5;
    pasteboard.copy("from a good program");  // while the mute read is open
    timers.advance(0.1);
    EXPECT_EQ(pasteboard.textReads, 3);
    pasteboard.answerNewest("from a good program");
    EXPECT_EQ(seen, std::vector<QString>{"from a good program"}) << "too late to pair with the mute one's";
    pasteboard.answer("from the mute owner");
    EXPECT_EQ(seen, std::vector<QString>{"from a good program"}) << "an older change's answer is dropped";
    timers.advance(0.5);
    EXPECT_EQ(pasteboard.textReads, 3) << "answered: nothing more to read";
}

TEST_F(Watching, AnAnswerForAChangeTakenMeanwhileIsDropped) {
    pasteboard.copy("the shortcut's copy");
    timers.advance(0.1);
    watcher.skipCurrentChange();  // the shortcut took it
    pasteboard.answer("the shortcut's copy");
    EXPECT_TRUE(seen.empty());
}

// A busy program answers the first copy's read only after its second copy
// is seen: the first read is not cut short by the second, and the copies
// are reported in their order, whichever read answers first.
TEST_F(Watching, ReadsOfTwoCopiesRunSideBySideAndReportInOrder) {
    for (const bool newestAnswersFirst : {false, true}) {
        seen.clear();
        pasteboard.time = 100.0 + (newestAnswersFirst ? 10 : 0);
        pasteboard.copy("first");
        timers.advance(0.1);
        pasteboard.time = *pasteboard.time + 0.3;
        pasteboard.copy("second");
        timers.advance(0.1);
        ASSERT_EQ(pasteboard.open.size(), 2u);
        if (newestAnswersFirst) {
            pasteboard.answerNewest("second");
            EXPECT_TRUE(seen.empty()) << "waits for the first, which could pair with it";
        }
        pasteboard.answer("first");
        pasteboard.answer("second");
        EXPECT_EQ(seen, (std::vector<QString>{"first", "second"}));
    }
}

// The double-copy rule over a pasteboard polled every 0.1 s of virtual
// time, recording the pairs it reports.
class DoubleCopyWatch : public ::testing::Test {
protected:
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers{clock};
    testsupport::FakePasteboard pasteboard;
    std::vector<QString> detected;
    auto watchPairs() {
        return watchDoubleCopy(pasteboard, timers, clock,
                               [this](const QString& text, auto) { detected.push_back(text); });
    }
};

// The program that made the first copy ends (xclip serving once, an editor
// closed) before the second copy, which is seen only later: the clipboard
// left without an owner is no copy between them, so they still pair.
TEST_F(DoubleCopyWatch, AnOwnerEndingBetweenTwoCopiesIsNoCopy) {
    auto watch = watchPairs();
    pasteboard.time = 100.0;
    pasteboard.copy("twice");
    timers.advance(0.1);
    pasteboard.time = 100.2;
    pasteboard.owner = 0;
    pasteboard.copyImage();  // no owner, no text
    pasteboard.time = 100.4;
    pasteboard.owner = 7;
    pasteboard.copy("twice");
    timers.advance(0.1);
    EXPECT_EQ(detected, std::vector<QString>{"twice"});
}

// A large copy still arriving when another program makes a short double
// copy: the short pair is read beside it and makes its note once the large
// text is in, and the large one's read goes on to its end.
TEST_F(DoubleCopyWatch, AShortPairBehindALargeReadMakesOneNote) {
    auto watch = watchPairs();
    pasteboard.mute = true;
    pasteboard.time = 100.0;
    pasteboard.copy("large");
    timers.advance(0.1);
    for (const double time : {100.3, 100.6}) {
        pasteboard.time = time;
        ++pasteboard.owner;
        pasteboard.copy("short");
        timers.advance(0.1);
        pasteboard.answerNewest("short");
    }
    EXPECT_EQ(pasteboard.textReads, 3) << "each change read as it came";
    EXPECT_EQ(detected, std::vector<QString>{}) << "in the order of the changes";
    pasteboard.answer("large");
    EXPECT_EQ(detected, std::vector<QString>{"short"});
}

// An owner that answers each request late with what it holds by then: one
// text answers for several changes in a row and makes one note, while the
// same four copies answered in time make two.
TEST_F(DoubleCopyWatch, OneTextAnsweredLateForSeveralChangesMakesOneNote) {
    auto watch = watchPairs();
    pasteboard.mute = true;
    for (int change = 0; change < 4; ++change) {
        pasteboard.time = 100.0 + 0.2 * change;
        pasteboard.copy("B");
        timers.advance(0.1);
        if (change > 0) pasteboard.answer("B");  // the one before, after this change
        timers.advance(0.1);
    }
    pasteboard.answer("B");
    timers.advance(0.1);
    EXPECT_EQ(detected, std::vector<QString>{"B"});
}

// The shortcut claims the copy its keystroke makes: that text goes to the
// claim alone, also when its owner answers late, and pairs with nothing.
TEST_F(DoubleCopyWatch, AClaimedCopyGoesToTheClaimAndPairsWithNothing) {
    std::vector<QString> claimed;
    auto watch = watchPairs();

    pasteboard.copy("abc");
    timers.advance(0.1);
    ASSERT_TRUE(watch->box->has_value());
    pasteboard.mute = true;
    watch->claimCopyAfter(pasteboard.changeCount(), 0, [&](const QString& text, auto) { claimed.push_back(text); });
    pasteboard.copy("abc");
    timers.advance(0.5);
    pasteboard.answer("abc");  // late, within the read
    EXPECT_EQ(claimed, std::vector<QString>{"abc"});
    pasteboard.mute = false;
    pasteboard.copy("abc");  // a copy of the same text after it starts a pair
    timers.advance(0.3);
    EXPECT_EQ(detected, std::vector<QString>{});
    EXPECT_EQ(claimed.size(), 1u) << "a claim takes one copy";
}

// A claim dropped at the end of its watch gives the next copies back to the
// double-copy rule; a newer claim is not dropped by an older one's end.
TEST_F(DoubleCopyWatch, DroppingAClaimDropsOnlyThatOne) {
    std::vector<QString> claimed;
    auto watch = watchPairs();
    const auto older =
        watch->claimCopyAfter(0, 0, [&](const QString& text, auto) { claimed.push_back("older " + text); });
    watch->claimCopyAfter(0, 0, [&](const QString& text, auto) { claimed.push_back("newer " + text); });
    watch->dropClaim(older);
    pasteboard.copy("x");
    timers.advance(0.1);
    EXPECT_EQ(claimed, std::vector<QString>{"newer x"});
}

// The memory a large copy's read grew is handed back once its text is
// gone, also while the next change's owner never answers and its change is
// read again and again.
TEST_F(DoubleCopyWatch, ALargeCopysMemoryIsHandedBackWhileTheNextChangeIsReadAgain) {
    auto watch = watchPairs();
    int released = 0;
    watch->releaseMemory = [&] { ++released; };
    pasteboard.copy(QString(clipboard::Pasteboard::kLargeCopy + 1, QChar(u'a')));
    timers.advance(0.1);
    pasteboard.mute = true;
    pasteboard.copy("from an owner that never answers");
    for (int read = 0; read < 4; ++read) {
        timers.advance(0.5);
        pasteboard.answer(std::nullopt);
    }
    EXPECT_GE(pasteboard.textReads, 4) << "the silent change is read again";
    EXPECT_EQ(released, 1);
}

}  // namespace

// A program busy sending its first copy (a large text, slowly) stays
// silent on the read of its second: that change is asked again at once,
// while the first still arrives, since once a newer copy is made it can no
// longer be; the pair is noted when the first copy is in.
TEST_F(DoubleCopyWatch, ASecondCopyWhoseOwnerWasBusyIsAskedAgainBeforeTheFirstIsIn) {
    auto watch = watchPairs();
    pasteboard.mute = true;
    for (const double time : {100.0, 100.3}) {
        pasteboard.time = time;
        pasteboard.copy("pair");
        timers.advance(0.1);
    }
    pasteboard.answerNewest(std::nullopt);  // the second copy's read gave up
    const int readsBefore = pasteboard.textReads;
    timers.advance(0.1);
    EXPECT_EQ(pasteboard.textReads, readsBefore + 1) << "the second copy was not asked again";
    pasteboard.answerNewest("pair");
    pasteboard.time = 102.0;
    pasteboard.copy("next");
    timers.advance(0.1);
    pasteboard.answer("pair");  // the first copy, in at last
    EXPECT_EQ(detected, std::vector<QString>{"pair"});
}

// Two copies within a second, the first one's text never read: the log
// says why, since "read late" sends a person looking at a helper that was
// never held up.
TEST_F(DoubleCopyWatch, AFirstCopyNeverReadIsLoggedWithItsCause) {
    const struct Row {
        const char* name;
        bool ownerSilent;  // else both copies came between two polls
        bool crowdedOut;   // other programs kept every read the helper may open waiting
        const char* logged;
        const char* notLogged;
        bool refused = false;  // its program refused the read once it had copied again
    } rows[] = {
        {"its program never answered", true, false, "never gave its text", "read late"},
        {"the helper was held up", false, false, "were read late", "never gave its text"},
        {"every read was taken", false, true, "many reads waiting", "read late"},
        {"its program refused it, having copied again", false, false, "refused to give its text", "read late",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        detected.clear();
        auto watch = watchPairs();
        testing::internal::CaptureStderr();
        pasteboard.time = clock.monotonicSeconds();
        if (row.crowdedOut) {
            pasteboard.mute = true;
            for (std::size_t read = 0; read < clipboard::PasteboardWatcher::kMostReads; ++read) {
                ++pasteboard.owner;
                pasteboard.copy(QString("another %1").arg(read));
                timers.advance(0.1);
            }
            pasteboard.time = *pasteboard.time + 2;
        }
        pasteboard.mute = row.ownerSilent || row.refused;
        pasteboard.copy("the same");
        if (row.crowdedOut) {
            timers.advance(0.1);
            while (!pasteboard.open.empty()) pasteboard.answer(std::nullopt);
        }
        if (row.ownerSilent) {
            timers.advance(0.1);
            pasteboard.answer(std::nullopt);  // its read gave up
            pasteboard.mute = false;
        }
        if (row.refused) timers.advance(0.1);
        pasteboard.time = *pasteboard.time + 0.5;
        if (!row.refused) ++pasteboard.owner;
        pasteboard.copy("the same");
        timers.advance(0.1);
        if (row.refused) {
            pasteboard.refuse();
            pasteboard.answer("the same");
            pasteboard.mute = false;
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(detected.empty());
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_EQ(log.find(row.notLogged), std::string::npos) << log;
    }
}

// A large copy waits for its pair as a print, so the next large one is
// never held beside it; the rule is the same as for short copies: the same
// text (or its canonical equal) pairs, another one of the same length not.
TEST_F(DoubleCopyWatch, ALargeCopyWaitsForItsPairAsAPrintNotAsItsText) {
    const qsizetype length = clipboard::Pasteboard::kLargeCopy + 1;
    const QString large(length, QChar(u'a'));
    const QString other = QString(length - 1, QChar(u'a')) + "b";
    const QString precomposed = QString(length - 4, QChar(u'a')) + kPrecomposed;
    const QString decomposed = QString(length - 4, QChar(u'a')) + kDecomposed;
    const struct {
        const char* name;
        QString first, second;
        bool pairs;
    } cases[] = {
        {"the same text", large, large, true},
        {"another text of the same length", large, other, false},
        {"its canonical equal", precomposed, decomposed, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        detected.clear();
        auto watch = watchPairs();
        pasteboard.copy(row.first);
        timers.advance(0.1);
        ASSERT_TRUE(watch->box->has_value());
        EXPECT_TRUE(watch->box->value().value.isEmpty()) << "the first large text is not kept";
        timers.advance(0.2);
        pasteboard.copy(row.second);
        timers.advance(0.1);
        EXPECT_EQ(detected.size(), row.pairs ? 1u : 0u);
        if (row.pairs && !detected.empty()) {
            EXPECT_EQ(detected.front(), row.second);
        }
        timers.advance(2.0);
    }
}
