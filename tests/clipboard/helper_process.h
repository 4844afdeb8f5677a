#pragma once
// Runs the built clipboard helper from the build tree's bundle and watches
// what it does through the session bus and the note store.
#include "platform/notifications.h"
#include "platform/workspace.h"
#include "store/note_store_container.h"
#include "store/note_store_location.h"

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <memory>

namespace testsupport {

inline QString bundleDir() { return qEnvironmentVariable("QUILLARIUM_BUNDLE_DIR"); }
inline QString helperExecutable() {
    return bundleDir() + "/Contents/Applications/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard";
}
inline QString launcherExecutable() {
    return bundleDir() + "/Contents/Library/LoginItems/QuillariumHelper.app/Contents/MacOS/QuillariumHelper";
}
inline const QString kHelperId = "com.marlowfen.QuillariumClipboard";

// The helper's line once it watches the clipboard and holds its key grab.
// Its bus name is taken before either, so a test that takes the name as
// ready can copy or press before the helper would see it.
inline constexpr char kHelperStartedLine[] = "Clipboard helper started";

// Keeps the helper's standard output in `out` and, when `echo`, copies it
// into the test's own log as it comes. Call before starting the helper.
inline void keepOutput(QProcess& helper, QByteArray& out, bool echo) {
    QObject::connect(&helper, &QProcess::readyReadStandardOutput, [&helper, &out, echo] {
        const QByteArray more = helper.readAllStandardOutput();
        out += more;
        if (echo) {
            std::fwrite(more.constData(), 1, std::size_t(more.size()), stdout);
            std::fflush(stdout);
        }
    });
}

// Starts the helper with each change and read in its log, so that a copy
// that made no note says why.
inline void startTracingReads(QProcess& helper) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_LOGGING_RULES", "quillarium.clipboard.reads.debug=true");
    helper.setProcessEnvironment(environment);
    helper.start(helperExecutable(), {});
}

// Waits until the helper (its output kept by keepOutput) says it is set up.
inline ::testing::AssertionResult helperStarted(const QProcess& helper, const QByteArray& out, int ceilingMs) {
    if (QTest::qWaitFor([&] { return out.contains(kHelperStartedLine) || helper.state() != QProcess::Running; },
                        ceilingMs) &&
        out.contains(kHelperStartedLine)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the helper did not say it was set up within " << ceilingMs
                                         << " ms; its output:\n"
                                         << out.constData();
}

inline QStringList noteBodies() {
    StoreError error;
    auto container = NoteStoreContainer::open(noteStorePath(), &error);
    if (!container) return {};
    auto notes = container->newBackgroundContext()->fetch("", &error);
    QStringList bodies;
    if (notes) {
        for (const auto& note : *notes) bodies.append(note->body.value_or(""));
    }
    return bodies;
}

// Ends the helper that owns the bus name (started detached, so not our
// child), by its own process id only.
inline void stopRunningHelper() {
    auto& workspace = platform::DBusWorkspace::instance();
    if (auto pid = workspace.processIdentifier(kHelperId)) {
        ::kill(static_cast<pid_t>(*pid), SIGTERM);
        (void)QTest::qWaitFor([&] { return !workspace.isRunning(kHelperId); }, 5000);
    }
}

// Counts the "noteAdded" signals on the session bus.
class NoteAddedCounter {
public:
    NoteAddedCounter()
        : observation_(platform::DBusNotificationCenter::instance().observe(
              platform::kNoteAddedNotification, [this](const QString& object) {
                  ++count;
                  lastObject = object;
              })) {}
    int count = 0;
    QString lastObject;

private:
    std::unique_ptr<platform::NotificationObservation> observation_;
};

}  // namespace testsupport
