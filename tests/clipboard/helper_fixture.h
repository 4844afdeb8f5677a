#pragma once
// A clipboard helper wired to fakes, on virtual time, with the shared
// settings in the test's own configuration folder.
#include "clipboard/app_delegate.h"
#include "clipboard/capture_queue.h"
#include "platform/keymap.h"
#include "platform/shared_suite.h"
#include "tests/clipboard/fake_pasteboard.h"
#include "tests/clipboard/fake_workspace.h"
#include "tests/clipboard/helper_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

class HelperFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(platform::sharedSuitePath());
        QDir(clipboard::CaptureSpool::defaultFolder()).removeRecursively();
        // The keys of a US layout that matter here.
        layout.characters[keycodeOf(8)] = "c";
        layout.characters[keycodeOf(0)] = "a";
    }

    static unsigned keycodeOf(int virtualKeyCode) {
        return platform::xKeycodeForVirtualKeyCode(virtualKeyCode).value_or(0);
    }

    clipboard::HelperServices services() {
        return clipboard::HelperServices{
            clock, timers, pasteboard, hotKeys, syntheticKeys, layout, focusedWindow, notifications, workspace, *store,
            [this](std::function<void()> onClick) -> std::unique_ptr<clipboard::OverlayWindow> {
                overlayClick = std::move(onClick);
                auto window = std::make_unique<FakeOverlay>(timers, clock, overlayLog);
                overlay = window.get();
                return window;
            },
            bundlePath, savesOnTheirOwnThread};
    }

    void start() {
        delegate = std::make_unique<clipboard::AppDelegate>(services());
        ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    }

    // As after a fresh start of the helper, with an empty pasteboard.
    void restart() {
        delegate.reset();
        workspace.running.clear();
        pasteboard = FakePasteboard();
        fakeStore.notes.clear();
        start();
    }

    // Moves virtual time in small steps and lets queued note creations run
    // as the event loop would.
    void advance(double seconds) {
        const double step = 0.01;
        for (double done = 0; done + step / 2 < seconds; done += step) {
            timers.advance(std::min(step, seconds - done));
            QCoreApplication::sendPostedEvents();
        }
    }

    // Runs action after `seconds` of virtual time.
    void later(double seconds, std::function<void()> action) {
        laterTimers.push_back(timers.after(seconds, std::move(action)));
    }

    static QStringList spooledIds() {
        QStringList ids;
        for (const auto& note : clipboard::CaptureSpool(clipboard::CaptureSpool::defaultFolder()).pending())
            ids.append(note.id);
        return ids;
    }

    static void setBool(const char* key, bool value) { platform::openSharedSuite()->setBool(key, value); }

    FakeClock clock;
    FakeTimerService timers{clock};
    FakePasteboard pasteboard;
    FakeHotKeys hotKeys;
    FakeSyntheticKeys syntheticKeys;
    FakeKeyboardLayout layout;
    FakeFocusedWindow focusedWindow;
    FakeNotificationCenter notifications;
    FakeWorkspace workspace;
    FakeCaptureStore fakeStore;
    clipboard::CaptureStore* store = &fakeStore;
    QStringList overlayLog;
    FakeOverlay* overlay = nullptr;
    std::function<void()> overlayClick;
    QString bundlePath = "/opt/Quillarium.app/Contents/Applications/QuillariumClipboard.app";
    bool savesOnTheirOwnThread = false;
    std::vector<std::unique_ptr<platform::TimerHandle>> laterTimers;
    std::unique_ptr<clipboard::AppDelegate> delegate;
};

}  // namespace testsupport
