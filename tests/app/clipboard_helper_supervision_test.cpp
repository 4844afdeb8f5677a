/*
 * Runs launchClipboardHelper against a fake workspace, so no process is started or ended.
 * `supervise` sets up one situation, makes the call and returns what the fake recorded together
 * with both output streams. The tests then compare these results: a table covers the decision to
 * keep, replace or launch, and the others cover exact messages and the two failures.
 */
#include "app/shell/clipboard_helper_supervision.h"
#include "tests/platform/fake_desktop_services.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

const QString kMainBundle = QStringLiteral("/opt/Quillarium.app");
// Spelled out rather than built from kMainBundle, so a change in how the helper's path is derived
// shows up as a failure.
const QString kHelper = QStringLiteral("/opt/Quillarium.app/Contents/Applications/QuillariumClipboard.app");

struct Outcome {
    QStringList terminated;
    QStringList launched;
    // Taken from stderr, where the course of the decision is reported.
    std::string log;
    // Taken from stdout, where the outcome of a launch is reported.
    std::string printed;
};

// An empty `published` means the running helper has left no version, an empty `bundled` that the
// bundle's version could not be read. The two flags make the fake refuse a termination or a
// launch.
Outcome supervise(bool running, std::optional<QString> published, std::optional<QString> bundled,
                  bool terminateSucceeds = true, bool launchSucceeds = true) {
    testsupport::FakeWorkspace workspace;
    // An entry in this map is what makes the helper count as running; the tests compare no process
    // id.
    if (running) workspace.running[kClipboardHelperBundleIdentifier] = 4321;
    workspace.terminateSucceeds = terminateSucceeds;
    workspace.launchSucceeds = launchSucceeds;
    const ClipboardHelperSupervision supervision{
        workspace, kMainBundle, [&] { return published; },
        [&](const QString& path) {
            // Checked whenever the bundled version is asked for, so a version read from another
            // path fails the test.
            EXPECT_EQ(path, kHelper);
            return bundled;
        }};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    launchClipboardHelper(supervision);
    Outcome outcome;
    // Each call ends its capture, so both have to follow the launch.
    outcome.printed = testing::internal::GetCapturedStdout();
    outcome.log = testing::internal::GetCapturedStderr();
    outcome.terminated = workspace.terminated;
    outcome.launched = workspace.launched;
    return outcome;
}

TEST(ClipboardHelperSupervisionTest, ReplacesOnlyMissingOrOlderVersions) {
    struct Row {
        const char* name;
        bool running;
        std::optional<QString> published;
        std::optional<QString> bundled;
        bool replaced;
        bool launched;
    };
    // Versions compare number by number: as text, 1.2.10 would sort before 1.2.9 and the newer
    // helper would be replaced. The unreadable cases differ by side: a published version that is
    // missing or malformed counts as outdated, while a bundled one in that state leaves the
    // running helper alone.
    const Row rows[] = {
        {"none running: launch", false, std::nullopt, "1.3.0", false, true},
        {"none running, bundle unreadable: launch anyway", false, std::nullopt, std::nullopt, false, true},
        {"unversioned helper: replace", true, std::nullopt, "1.3.0", true, true},
        {"older: replace", true, "1.2.0", "1.3.0", true, true},
        {"equal: keep", true, "1.3.0", "1.3.0", false, false},
        {"newer: keep", true, "1.4.0", "1.3.0", false, false},
        {"1.2.10 over 1.2.9: keep", true, "1.2.10", "1.2.9", false, false},
        {"1.10.0 over 1.9.0: keep", true, "1.10.0", "1.9.0", false, false},
        {"1.9.0 under 1.10.0: replace", true, "1.9.0", "1.10.0", true, true},
        {"published not a version: replace", true, "42", "1.3.0", true, true},
        {"bundled not a version: keep", true, "1.2.0", "latest", false, false},
        {"bundled version unreadable: keep", true, "1.2.0", std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = supervise(row.running, row.published, row.bundled);
        EXPECT_EQ(outcome.terminated, row.replaced ? QStringList{kClipboardHelperBundleIdentifier} : QStringList{});
        EXPECT_EQ(outcome.launched, row.launched ? QStringList{kHelper} : QStringList{});
        // Position 0 means the log has to begin with the path line, whatever the decision; the
        // rest of it is not compared here.
        EXPECT_EQ(outcome.log.find("[Quillarium] INFO: path=" + kHelper.toStdString() + "\n"), 0u);
        // A helper that is kept leaves stdout empty.
        EXPECT_EQ(outcome.printed, row.launched ? "[Quillarium] INFO: Launched " + kHelper.toStdString() + "\n" : "");
    }
}

TEST(ClipboardHelperSupervisionTest, LogLinesOfAReplacement) {
    const std::string path = kHelper.toStdString();
    // The whole text is compared, so an added, missing or reordered line fails. The launch message
    // is absent because it goes to stdout.
    EXPECT_EQ(supervise(true, "1.2.0", "1.3.0").log,
              "[Quillarium] INFO: path=" + path + "\n"
              "[Quillarium] INFO: Clipboard helper already running\n"
              "[Quillarium] INFO: Running clipboard helper version 1.2.0\n"
              "[Quillarium] INFO: Bundled clipboard helper version 1.3.0\n"
              "[Quillarium] INFO: Terminating running clipboard helper\n"
              "[Quillarium] INFO: Termination OK\n");
    // Without a published version, a single "Outdated" line stands in place of the two version
    // lines.
    EXPECT_EQ(supervise(true, std::nullopt, "1.3.0").log,
              "[Quillarium] INFO: path=" + path + "\n"
              "[Quillarium] INFO: Clipboard helper already running\n"
              "[Quillarium] INFO: Outdated clipboard helper\n"
              "[Quillarium] INFO: Terminating running clipboard helper\n"
              "[Quillarium] INFO: Termination OK\n");
}

TEST(ClipboardHelperSupervisionTest, RefusedTerminationStillLaunches) {
    const Outcome outcome = supervise(true, std::nullopt, "1.3.0", false);
    EXPECT_NE(outcome.log.find("[Quillarium] INFO: Termination FAILED\n"), std::string::npos);
    // The new helper is launched even though the old one could not be ended.
    EXPECT_EQ(outcome.launched, QStringList{kHelper});
}

TEST(ClipboardHelperSupervisionTest, FailedLaunchIsPrintedWithItsReason) {
    // With nothing running there is no termination, which leaves the failed launch as the only
    // event.
    const Outcome outcome = supervise(false, std::nullopt, "1.3.0", true, false);
    const std::string path = kHelper.toStdString();
    // The reason comes first and names the executable inside the bundle; the summary after it
    // names the bundle.
    EXPECT_EQ(outcome.printed, "The application at " + path + "/Contents/MacOS/QuillariumClipboard could not be started.\n"
                               "[Quillarium] INFO: Failed to launch " + path + "\n");
}

}  // namespace
