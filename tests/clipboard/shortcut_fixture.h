#pragma once
// The real helper with the custom shortcut on, under the test's Xvfb and
// session bus, with a keyboard to press it.
#include "platform/shared_suite.h"
#include "tests/clipboard/helper_process.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include "tests/support/test_keyboard.h"

namespace testsupport {

inline bool run(const QString& program, const QStringList& args) {
    return QProcess::execute(program, args) == 0;
}

// How long a capture may take from the key press to its note on a loaded
// machine running the sanitizer build: an outer bound, not a speed.
inline constexpr int kCaptureCeilingMs = 20000;

class ShortcutEndToEnd : public ::testing::Test {
protected:
    void startHelper(bool doublePress = false) {
        auto suite = platform::openSharedSuite();
        suite->setBool("customShortcutEnabled", true);
        suite->setBool("customShortcutDouble", doublePress);
        keepOutput(helper_, out_, false);
        QObject::connect(&helper_, &QProcess::readyReadStandardError,
                         [this] { err_ += helper_.readAllStandardError(); });
        helper_.start(helperExecutable(), {});
        ASSERT_TRUE(helper_.waitForStarted());
        ASSERT_TRUE(helperStarted(helper_, out_, kCaptureCeilingMs));
        before_ = noteBodies().size();
    }

    void TearDown() override {
        helper_.terminate();
        helper_.waitForFinished(5000);
        QFile::remove(platform::sharedSuitePath());
        if (HasFailure()) {
            std::printf("helper's output:\n%s\nhelper's errors:\n%s\n", out_.constData(), err_.constData());
        }
    }

    QStringList newNotes() const {
        const QStringList all = noteBodies();
        return all.mid(0, all.size() - before_);
    }

    // A focused line edit whose whole text is selected.
    void showSelectedText(QLineEdit& edit, const QString& text) {
        edit.setText(text);
        edit.selectAll();
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    }

    QProcess helper_;
    QByteArray out_;
    QByteArray err_;
    qsizetype before_ = 0;
    TestKeyboard keyboard_;
};

}  // namespace testsupport
