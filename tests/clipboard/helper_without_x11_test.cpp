// Without an X server the helper says why in one line and exits non-zero.
#include "tests/clipboard/helper_process.h"

namespace {

// Each row describes a session through two environment variables; the test starts the built helper
// in that session, waits for it to end, and compares its exit code and whole standard error with
// the row.
struct NoX11Case {
    const char* name;
    const char* display;  // nullptr: unset
    const char* wayland;  // nullptr: unset
    const char* message;
};

class HelperWithoutX11 : public ::testing::TestWithParam<NoX11Case> {};

TEST_P(HelperWithoutX11, SaysWhyInOneLineAndExitsWithStatusOne) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment is a copy of the test's own, so both variables go first; otherwise a null in
    // the row would leave the helper the display the test runs under.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (GetParam().display) env.insert("DISPLAY", GetParam().display);
    if (GetParam().wayland) env.insert("WAYLAND_DISPLAY", GetParam().wayland);
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(testsupport::helperExecutable(), {});
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 1);
    // The whole stream is compared, so one extra warning line fails the row.
    EXPECT_EQ(QString(helper.readAllStandardError()).toStdString(),
              std::string("QuillariumClipboard: cannot start: ") + GetParam().message + "\n");
}

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. The last row needs display 4711 to have no server.
INSTANTIATE_TEST_SUITE_P(
    Sessions, HelperWithoutX11,
    ::testing::Values(
        NoX11Case{"NoDisplay", nullptr, nullptr, "no X11 display (DISPLAY is not set); Quillarium needs X11"},
        NoX11Case{"WaylandWithoutXWayland", nullptr, "wayland-0",
                  "this Wayland session has no X server (XWayland); Quillarium needs X11"},
        NoX11Case{"ServerNotThere", ":4711", nullptr, "cannot open the X11 display \":4711\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
