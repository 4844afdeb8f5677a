// The toast's timeline on virtual time, and what a click on it does.
#include "tests/clipboard/helper_fixture.h"

namespace {

using testsupport::HelperFixture;

// Drives the toast through virtual time and compares everything that reaches the overlay, the log
// streams and the launcher with exact expectations. The timeline tests call showOverlay at chosen
// moments and match the whole of overlayLog, so an extra, missing or reordered event fails as
// surely as a wrong time. The click tests call overlayClick directly and look at the captured
// output or the launches recorded in workspace. Each test has to go through start() first, by
// itself or by way of timeline().
class Toast : public HelperFixture {
protected:
    // Shows the toast at each of these times (seconds after start) and lets
    // 4 s pass after the last.
    QStringList timeline(std::vector<double> shows) {
        start();
        double now = 0;
        for (double at : shows) {
            // The timer takes a step, not a moment, so the times must be given in ascending order:
            // {0.0, 1.6} advances by 0 and then by 1.6.
            timers.advance(at - now);
            now = at;
            delegate->showOverlay();
        }
        // Long enough for the last toast's own hide, 1.5 s after it was shown, and the 0.3 s fade
        // after that.
        timers.advance(4.0);
        return overlayLog;
    }
};

TEST_F(Toast, FadesInShowsFadesOutAndLeavesTheScreen) {
    EXPECT_EQ(timeline({0.0}), (QStringList{"0.00 place", "0.00 front", "0.00 fade 1 over 0.15",
                                            "1.50 fade 0 over 0.3", "1.80 out"}));
    EXPECT_FALSE(overlay->visible);
    EXPECT_EQ(overlay->alpha, 0.0);
}

TEST_F(Toast, SecondToastOneSecondLaterKeepsTheFirstHide) {
    // Each show brings its own hide 1.5 s later and cancels no earlier one. The toast of 1.00 is
    // therefore faded out at 1.50 by the first hide, and its own hide still runs at 2.50.
    EXPECT_EQ(timeline({0.0, 1.0}),
              (QStringList{"0.00 place", "0.00 front", "0.00 fade 1 over 0.15", "1.00 place", "1.00 front",
                           "1.00 fade 1 over 0.15", "1.50 fade 0 over 0.3", "1.80 out", "2.50 fade 0 over 0.3",
                           "2.80 out"}));
}

TEST_F(Toast, ToastShownDuringAFadeOutIsNotTakenOffByThatFade) {
    // The fade begun at 1.50 would end at 1.80, but the show at 1.60 voids its removal, so the
    // only "out" comes at 3.10 + 0.3.
    EXPECT_EQ(timeline({0.0, 1.6}),
              (QStringList{"0.00 place", "0.00 front", "0.00 fade 1 over 0.15", "1.50 fade 0 over 0.3",
                           "1.60 place", "1.60 front", "1.60 fade 1 over 0.15", "3.10 fade 0 over 0.3",
                           "3.40 out"}));
}

// Two toasts 0.2 s apart: the second hide starts while the first still
// fades. The cut-short fade's completion would take the window away in the
// middle of the newer fade, so only the newest fade orders it out.
TEST_F(Toast, FadeOutCutShortByAnotherHideLeavesTheRemovalToTheNewer) {
    EXPECT_EQ(timeline({0.0, 0.2}),
              (QStringList{"0.00 place", "0.00 front", "0.00 fade 1 over 0.15", "0.20 place", "0.20 front",
                           "0.20 fade 1 over 0.15", "1.50 fade 0 over 0.3", "1.70 fade 0 over 0.3", "2.00 out"}));
    EXPECT_FALSE(overlay->visible);
}

TEST_F(Toast, ClickOpensTheMainApplicationWhenItIsNotRunning) {
    start();
    ASSERT_TRUE(overlayClick);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    overlayClick();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string path = bundlePath.toStdString() + "/../../../../Quillarium.app";
    EXPECT_EQ(log, "[QuillariumClipboard] INFO: main app path=" + path + "\n");
    EXPECT_EQ(out, "[QuillariumClipboard] INFO: Launched main app " + path + "\n");
    EXPECT_EQ(workspace.launched, QStringList{QString::fromStdString(path)});
}

TEST_F(Toast, ClickWithTheMainApplicationRunningOnlyLogs) {
    start();
    workspace.running.insert("com.marlowfen.Quillarium");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    overlayClick();
    // The "already running" line goes to stderr, unlike the results of a launch, which go to
    // stdout.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[QuillariumClipboard] INFO: main app path=" + bundlePath.toStdString() +
                  "/../../../../Quillarium.app\n[QuillariumClipboard] INFO: Main app already running\n");
    EXPECT_TRUE(workspace.launched.isEmpty());
}

TEST_F(Toast, FailedLaunchWritesTheReasonAndTheFailureLine) {
    start();
    workspace.launchSucceeds = false;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    overlayClick();
    ::testing::internal::GetCapturedStderr();
    const std::string path = bundlePath.toStdString() + "/../../../../Quillarium.app";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "The application at " + path + " could not be launched because it was not found.\n" +
                  "[QuillariumClipboard] INFO: Failed to launch main app " + path + "\n");
}

}  // namespace
