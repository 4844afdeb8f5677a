// The real helper's timing as the X server sees it: double copies paired by
// the server's time of each copy while the helper is held up, and the
// toast's fade reaching the server step by step.
#include "tests/clipboard/clipboard_copier.h"
#include "tests/clipboard/helper_process.h"

#include <QApplication>
#include <algorithm>
#include <csignal>
#include <set>
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace testsupport;

// An outer bound for a loaded machine running the sanitizer build.
constexpr int kCeilingMs = 20000;

class CaptureTiming : public ::testing::Test {
protected:
    void SetUp() override {
        helper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keepOutput(helper_, out_, true);
        helper_.start(helperExecutable(), {});
        ASSERT_TRUE(helper_.waitForStarted());
        ASSERT_TRUE(helperStarted(helper_, out_, kCeilingMs));
        before_ = noteBodies().size();
    }

    void TearDown() override {
        ::kill(static_cast<pid_t>(helper_.processId()), SIGCONT);
        copier_.reset();
        helper_.terminate();
        helper_.waitForFinished(5000);
    }

    void stopHelper() { ::kill(static_cast<pid_t>(helper_.processId()), SIGSTOP); }
    void continueHelper() { ::kill(static_cast<pid_t>(helper_.processId()), SIGCONT); }

    QStringList newNotes() const {
        const QStringList all = noteBodies();
        return all.mid(0, all.size() - before_);
    }

    QProcess helper_;
    QByteArray out_;
    std::unique_ptr<ClipboardCopier> copier_ = std::make_unique<ClipboardCopier>();
    qsizetype before_ = 0;
};

// Under load the helper may see a copy long after it was made. Copies 1.5 s
// apart, the first seen 0.9 s late: no pair (timed by when they were seen
// they were 0.6 s apart). Copies a moment apart, the second seen 0.9 s late:
// a pair.
TEST_F(CaptureTiming, AStalledHelperPairsTheCopiesAQuickOneWould) {
    NoteAddedCounter noteAdded;
    stopHelper();
    ASSERT_TRUE(copier_->copy("one and a half seconds apart"));
    QTest::qWait(900);
    continueHelper();
    QTest::qWait(600);
    // Each copy read by the helper before the next one.
    ASSERT_TRUE(copier_->copyAndWaitUntilRead("one and a half seconds apart", kCeilingMs));
    // A pair that must be found, to know the copies before it were judged.
    ASSERT_TRUE(copier_->copyAndWaitUntilRead("a quick pair", kCeilingMs));
    copier_->ready("a quick pair");
    stopHelper();
    ASSERT_TRUE(copier_->copyReadied());
    ASSERT_LE(copier_->lastTwoApart(), clipboard::kOneSecond)
        << "the helper read the quick pair's first copy too late for a double copy";
    QTest::qWait(900);
    continueHelper();
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteAdded.count >= 1; }, kCeilingMs));
    QTest::qWait(1000);  // nothing more comes
    EXPECT_EQ(newNotes(), QStringList{"a quick pair"});
}

// Records when each change of a window's _NET_WM_WINDOW_OPACITY reached the
// server, for every window created from now on, until one of them that
// changed it is unmapped.
class OpacityRecorder {
public:
    OpacityRecorder() : display_(XOpenDisplay(nullptr)) {
        opacity_ = XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~OpacityRecorder() { XCloseDisplay(display_); }

    void pump() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify) {
                XSelectInput(display_, event.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
            } else if (event.type == PropertyNotify && event.xproperty.atom == opacity_) {
                changes.push_back(event.xproperty.time);
                faded_.insert(event.xproperty.window);
            } else if (event.type == UnmapNotify && faded_.count(event.xunmap.window)) {
                unmapped = true;
            }
        }
    }

    std::vector<Time> changes;  // server milliseconds
    bool unmapped = false;

private:
    Display* display_;
    Atom opacity_;
    std::set<Window> faded_;
};

std::size_t distinctTimes(std::vector<Time>::const_iterator begin, std::vector<Time>::const_iterator end) {
    return std::set<Time>(begin, end).size();
}

// The fades are drawn by the compositor from the opacity property: each
// step must reach the server when it is set, not in one burst at the end.
TEST_F(CaptureTiming, TheToastsFadesReachTheServerStepByStep) {
    OpacityRecorder recorder;
    NoteAddedCounter noteAdded;
    ASSERT_TRUE(copier_->copyTwice("shown with a toast"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            recorder.pump();
            return recorder.unmapped;
        },
        kCeilingMs));
    EXPECT_EQ(noteAdded.count, 1);
    const auto& changes = recorder.changes;
    ASSERT_GE(changes.size(), 4u);
    // The fade-in and the fade-out lie either side of the longest pause.
    std::size_t split = 1;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        if (changes[i] - changes[i - 1] > changes[split] - changes[split - 1]) split = i;
    }
    EXPECT_GE(distinctTimes(changes.begin(), changes.begin() + std::ptrdiff_t(split)), 3u) << "fade-in";
    EXPECT_GE(distinctTimes(changes.begin() + std::ptrdiff_t(split), changes.end()), 3u) << "fade-out";
}

}  // namespace
