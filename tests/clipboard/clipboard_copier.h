#pragma once
// Copies made by another program (xclip), each reaching the X server at the
// moment the test makes it.
#include "clipboard/elapsed.h"
#include "platform/pasteboard_x11_reader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace testsupport {

// Puts text on the clipboard the way an editor's copy does: a new owner that
// serves it until the next copy takes over. xclip takes the clipboard only
// once its input ends, and reading a large text takes it seconds on a loaded
// machine; so each owner is readied ahead, started and handed its whole
// text with its input left open, and the copy itself only ends that input
// and waits until the server has seen the new owner. Copies then reach the
// server when made, whatever their size. The owners end with this.
class ClipboardCopier {
public:
    // An outer bound for xclip to start, take in a text or take the
    // clipboard on a loaded machine running the sanitizer build.
    static constexpr int kCeilingMs = 60000;

    ClipboardCopier() : changes_(platform::X11ClipboardReader::open()) {}
    ~ClipboardCopier() {
        for (auto* list : {&owners_, &readied_}) {
            for (auto& owner : *list) {
                owner->kill();
                owner->waitForFinished();
            }
        }
    }
    ClipboardCopier(const ClipboardCopier&) = delete;
    ClipboardCopier& operator=(const ClipboardCopier&) = delete;

    // Starts the owner of a later copy and hands it its text, served as
    // UTF-8 whatever the bytes are.
    void ready(const QByteArray& bytes) {
        auto& owner = *readied_.emplace_back(std::make_unique<QProcess>());
        owner.setProcessChannelMode(QProcess::MergedChannels);
        owner.start("xclip", {"-selection", "clipboard", "-t", "UTF8_STRING", "-quiet"});
        if (owner.waitForStarted(kCeilingMs)) owner.write(bytes);
    }

    // Makes the copy readied first, once its owner has taken in its text;
    // returns when the server has seen it take the clipboard, its time of
    // the copy kept in copiedAt.
    ::testing::AssertionResult copyReadied() {
        if (readied_.empty()) return ::testing::AssertionFailure() << "no copy was readied";
        if (auto taken = textsTaken(); !taken) return taken;
        QProcess& owner = *owners_.emplace_back(std::move(readied_.front()));
        readied_.pop_front();
        if (!changes_) return ::testing::AssertionFailure() << "no X server to watch the clipboard on";
        QCoreApplication::processEvents();  // changes already made are counted
        const long before = changes_->changeCount();
        owner.closeWriteChannel();
        const auto taken = [&] { return changes_->changeCount() > before; };
        if (!QTest::qWaitFor([&] { return taken() || owner.state() != QProcess::Running; }, kCeilingMs) ||
            !taken()) {
            return ::testing::AssertionFailure() << "xclip did not take the clipboard within " << kCeilingMs
                                                 << " ms of its input's end; it said:\n"
                                                 << owner.readAll().constData();
        }
        copiedAt.push_back(changes_->change(before + 1).value().first);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult copyBytes(const QByteArray& bytes) {
        ready(bytes);
        return copyReadied();
    }
    ::testing::AssertionResult copy(const QString& text) { return copyBytes(text.toUtf8()); }

    // A person's double copy: `second` `apartMs` after `first`, both readied
    // before the first is made. Should the server have seen them more than
    // a second apart all the same (xclip held up past its input's end), they
    // are no double copy: as a person would, the pair is made again, after a
    // pause that keeps it from pairing with the copies before.
    ::testing::AssertionResult copyTwice(const QByteArray& first, const QByteArray& second, int apartMs = 300) {
        constexpr int kTries = 3;
        for (int tried = 0; tried < kTries; ++tried) {
            if (tried > 0) QTest::qWait(1500);
            ready(first);
            ready(second);
            if (auto made = copyReadied(); !made) return made;
            QTest::qWait(apartMs);
            if (auto made = copyReadied(); !made) return made;
            const std::int64_t apart = lastTwoApart();
            if (apart <= clipboard::kOneSecond) return ::testing::AssertionSuccess();
            std::fprintf(stderr, "the copies reached the server %lld ms apart, no double copy: made again\n",
                         static_cast<long long>(apart / 1000));
        }
        return ::testing::AssertionFailure() << "in " << kTries
                                             << " tries no two copies reached the server within a second of each "
                                                "other (xclip held up): the row's double copy was never made";
    }
    ::testing::AssertionResult copyTwice(const QString& first, const QString& second, int apartMs = 300) {
        return copyTwice(first.toUtf8(), second.toUtf8(), apartMs);
    }
    ::testing::AssertionResult copyTwice(const QString& text) { return copyTwice(text, text); }

    // Microseconds between the last two copies on the server's clock.
    std::int64_t lastTwoApart() const {
        return copiedAt.size() < 2 ? -1 : clipboard::elapsedMicroseconds(copiedAt[copiedAt.size() - 2], copiedAt.back());
    }

    // Copies the text and waits until a reader (the helper) has been served
    // it, so that the next copy never comes before the helper read this one,
    // however late a loaded machine lets it run.
    ::testing::AssertionResult copyAndWaitUntilRead(const QString& text, int ceilingMs) {
        if (auto made = copy(text); !made) return made;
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

    // The server's time of each copy made, in seconds (as the helper's reader
    // tells them).
    std::vector<double> copiedAt;

private:
    // Waits until every readied owner has started and has all its text but
    // what the pipe holds, so that the copies after this wait for no read.
    ::testing::AssertionResult textsTaken() {
        for (auto& owner : readied_) {
            if (!owner->waitForStarted(kCeilingMs))
                return ::testing::AssertionFailure() << "xclip did not start: " << owner->errorString().toStdString();
        }
        const auto taken = [&] {
            for (auto& owner : readied_)
                if (owner->bytesToWrite() > 0 && owner->state() == QProcess::Running) return false;
            return true;
        };
        if (QTest::qWaitFor(taken, kCeilingMs)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "xclip did not take in its text within " << kCeilingMs << " ms";
    }

    std::unique_ptr<platform::X11ClipboardReader> changes_;
    std::deque<std::unique_ptr<QProcess>> owners_;
    std::deque<std::unique_ptr<QProcess>> readied_;
};

}  // namespace testsupport
