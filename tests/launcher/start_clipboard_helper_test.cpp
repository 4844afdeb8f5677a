/*
 * Checks which helper path is derived from the launcher's own bundle path, and what is then
 * launched and logged. The path cases call clipboardHelperPath directly; the other tests go
 * through run(), which captures standard error around startClipboardHelper. A fresh fake workspace
 * in each of those tests decides whether the helper is running and whether a launch succeeds. Logs
 * are compared whole, so wording, line order and final newlines all count.
 */
#include "launcher/start_clipboard_helper.h"
#include "tests/clipboard/fake_workspace.h"

#include <gtest/gtest.h>

namespace {

using launcher::clipboardHelperPath;
using launcher::startClipboardHelper;

struct PathCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    const char* launcherBundle;
    const char* helper;  // nullptr: no main bundle above
};

class HelperPath : public ::testing::TestWithParam<PathCase> {};

// In the Installed case QuillariumHelper.app, LoginItems, Library and Contents are dropped,
// leaving /Applications/Quillarium.app, to which /Contents/Applications/QuillariumClipboard.app is
// appended.
TEST_P(HelperPath, DropsFourComponentsAndAppendsTheHelperBundle) {
    auto path = clipboardHelperPath(GetParam().launcherBundle);
    if (GetParam().helper) {
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, GetParam().helper);
    } else {
        // The message is evaluated only when the expectation fails, which is when path holds a
        // value, so the dereference is valid.
        EXPECT_FALSE(path) << path->toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HelperPath,
    ::testing::Values(
        PathCase{"Installed", "/Applications/Quillarium.app/Contents/Library/LoginItems/QuillariumHelper.app",
                 "/Applications/Quillarium.app/Contents/Applications/QuillariumClipboard.app"},
        PathCase{"SpacesAndTrailingSlash", "/home/a b/Quillarium.app/Contents/Library/LoginItems/QuillariumHelper.app/",
                 "/home/a b/Quillarium.app/Contents/Applications/QuillariumClipboard.app"},
        PathCase{"MainBundleAtTheRootsChild", "/Q.app/Contents/Library/LoginItems/H.app",
                 "/Q.app/Contents/Applications/QuillariumClipboard.app"},
        // The root is a component; the suffix is appended to it as text.
        PathCase{"FiveComponentsMakeTheRootTheMainBundle", "/Contents/Library/LoginItems/H.app",
                 "//Contents/Applications/QuillariumClipboard.app"},
        PathCase{"RelativeFiveComponents", "Q.app/Contents/Library/LoginItems/H.app",
                 "Q.app/Contents/Applications/QuillariumClipboard.app"},
        PathCase{"FourComponentsLeaveAnEmptyPath", "/Library/LoginItems/H.app",
                 "/Contents/Applications/QuillariumClipboard.app"},
        PathCase{"RelativeFourComponents", "Contents/Library/LoginItems/H.app",
                 "/Contents/Applications/QuillariumClipboard.app"},
        PathCase{"FewerThanFour", "/LoginItems/H.app", nullptr},
        PathCase{"Empty", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct Outcome {
    std::string log;
    QStringList launched;
};

Outcome run(const QString& bundle, testsupport::FakeWorkspace& workspace) {
    ::testing::internal::CaptureStderr();
    // Must stay between the start and the end of the capture, or its lines would be missing from
    // the log.
    startClipboardHelper(bundle, workspace);
    return {::testing::internal::GetCapturedStderr(), workspace.launched};
}

const QString kBundle = "/Applications/Quillarium.app/Contents/Library/LoginItems/QuillariumHelper.app";
const std::string kHelper = "/Applications/Quillarium.app/Contents/Applications/QuillariumClipboard.app";

TEST(StartClipboardHelper, LaunchesTheHelperWhenItIsNotRunning) {
    testsupport::FakeWorkspace workspace;
    auto outcome = run(kBundle, workspace);
    EXPECT_EQ(outcome.launched, QStringList{QString::fromStdString(kHelper)});
    EXPECT_EQ(outcome.log, "QuillariumHelper path: " + kHelper + "\nQuillariumHelper: Successfully launched " +
                               kHelper + "\n");
}

TEST(StartClipboardHelper, RunningHelperGivesTwoLinesAndNoLaunch) {
    testsupport::FakeWorkspace workspace;
    // Marks the helper as running by its bundle identifier, not its path; the launcher has to ask
    // for exactly this one.
    workspace.running.insert("com.marlowfen.QuillariumClipboard");
    auto outcome = run(kBundle, workspace);
    EXPECT_TRUE(outcome.launched.isEmpty());
    EXPECT_EQ(outcome.log, "QuillariumHelper path: " + kHelper + "\nQuillariumHelper: Clipboard helper already running\n");
}

TEST(StartClipboardHelper, FailedLaunchIsLoggedWithThePathAsPlainText) {
    testsupport::FakeWorkspace workspace;
    workspace.launchSucceeds = false;
    // Used as a format string, this path would have its % sequences replaced or misread; the
    // expected log holds them unchanged.
    const QString bundle = "/tmp/%@ %s%n/Quillarium.app/Contents/Library/LoginItems/QuillariumHelper.app";
    auto outcome = run(bundle, workspace);
    const std::string helper = "/tmp/%@ %s%n/Quillarium.app/Contents/Applications/QuillariumClipboard.app";
    EXPECT_EQ(outcome.log, "QuillariumHelper path: " + helper + "\nQuillariumHelper: Failed to launch " + helper + "\n");
}

TEST(StartClipboardHelper, MainBundleAtTheRootIsLoggedWithTheSuffixAsAppended) {
    testsupport::FakeWorkspace workspace;
    auto outcome = run("/Contents/Library/LoginItems/QuillariumHelper.app", workspace);
    const std::string helper = "//Contents/Applications/QuillariumClipboard.app";
    EXPECT_EQ(outcome.launched, QStringList{QString::fromStdString(helper)});
    EXPECT_EQ(outcome.log,
              "QuillariumHelper path: " + helper + "\nQuillariumHelper: Successfully launched " + helper + "\n");
}

TEST(StartClipboardHelper, PathTooShortIsLoggedAndLaunchesNothing) {
    testsupport::FakeWorkspace workspace;
    // Only two components, the root and the bundle, so no path can be formed: the usual path line
    // is absent and the message names the input instead.
    auto outcome = run("/QuillariumHelper.app", workspace);
    EXPECT_TRUE(outcome.launched.isEmpty());
    EXPECT_EQ(outcome.log, "QuillariumHelper: No main bundle above /QuillariumHelper.app, nothing to launch\n");
}

}  // namespace
