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
#include <algorithm>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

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


// Puts text on the clipboard the way an editor's copy does: a new owner that
// serves it until the next copy takes over. The owners end with this.
class ClipboardCopier {
public:
    ~ClipboardCopier() {
        if (ahead_) owners_.push_back(std::move(ahead_));
        for (auto& owner : owners_) {
            owner->kill();
            owner->waitForFinished();
        }
    }
    void copy(const QString& text) { copyBytes(text.toUtf8()); }
    // Served as UTF-8 whatever they are.
    // The next owner is started at once, so that the next copy does not
    // wait for a process to start: two copies 0.3 s apart reach the server
    // about 0.3 s apart, not as far apart as their start-ups were on a
    // loaded machine.
    void copyBytes(const QByteArray& bytes) {
        if (!ahead_) ahead_ = startOwner();
        ASSERT_TRUE(ahead_->waitForStarted());
        ahead_->write(bytes);
        ahead_->closeWriteChannel();
        owners_.push_back(std::move(ahead_));
        ahead_ = startOwner();
    }

    // Whether every owner has taken in its text: until then a large copy is
    // not made yet, and a test that holds up its event loop holds it up.
    bool textsTaken() const {
        return std::all_of(owners_.begin(), owners_.end(), [](const auto& owner) {
            return owner->bytesToWrite() == 0 || owner->state() != QProcess::Running;
        });
    }

    // Copies the text and waits until a reader (the helper) has been served
    // it, so that the next copy never comes before the helper read this one,
    // however late a loaded machine lets it run.
    ::testing::AssertionResult copyAndWaitUntilRead(const QString& text, int ceilingMs) {
        if (!ahead_) ahead_ = startOwner();
        if (!ahead_->waitForStarted())
            return ::testing::AssertionFailure() << "xclip did not start: " << ahead_->errorString().toStdString();
        copyBytes(text.toUtf8());
        QProcess& owner = *owners_.back();
        // xclip waits for its second request once it has served the first.
        QByteArray said;
        const auto served = [&] {
            said += owner.readAll();
            return said.contains("request number 2");
        };
        if (QTest::qWaitFor([&] { return served() || owner.state() != QProcess::Running; }, ceilingMs) && served())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "nothing read \"" << text.toStdString() << "\" from the clipboard within "
                                             << ceilingMs << " ms; its owner said:\n"
                                             << said.constData();
    }

private:
    // An owner takes the clipboard once its input ends.
    static std::unique_ptr<QProcess> startOwner() {
        auto owner = std::make_unique<QProcess>();
        owner->setProcessChannelMode(QProcess::MergedChannels);
        owner->start("xclip", {"-selection", "clipboard", "-t", "UTF8_STRING", "-quiet"});
        return owner;
    }

    std::vector<std::unique_ptr<QProcess>> owners_;
    std::unique_ptr<QProcess> ahead_;
};

}  // namespace testsupport
