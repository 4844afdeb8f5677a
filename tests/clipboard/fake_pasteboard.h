#pragma once
#include "platform/pasteboard.h"

#include <deque>
#include <iterator>
#include <map>
#include <utility>

namespace testsupport {

// A pasteboard that tests copy to by hand.
class FakePasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return count; }
    std::optional<double> changeTime() const override { return time; }
    // A mute owner does not answer a read that waits a moment for it.
    std::optional<QString> plainText() const override {
        ++textReads;
        return mute ? std::nullopt : text;
    }
    std::optional<Change> change(long at) const override {
        const auto found = changes.find(at);
        if (found == changes.end()) return std::nullopt;
        return found->second;
    }
    bool readWentUnanswered() const override { return unanswered; }
    bool readWentRefused() const override { return refused; }
    void copy(const QString& value) {
        ++count;
        text = value;
        if (time) changes[count] = {*time, owner};
    }
    void copyImage() {
        ++count;
        text.reset();
        if (time) changes[count] = {*time, owner};
    }
    // An owner that does not answer at once: reads stay open, side by side,
    // until answered by hand.
    void readPlainText(TextRead done) override {
        if (!mute) {
            done(plainText());
            return;
        }
        ++textReads;
        open.push_back(std::move(done));
    }
    // Answers the oldest open read, as a busy owner answers in turn. No
    // value: the owner stayed silent until the read gave up.
    void answer(std::optional<QString> value) { answerRead(open.begin(), std::move(value)); }
    // Refuses the oldest open read, as a program that copied again refuses
    // a request older than its copy.
    void refuse() {
        refused = true;
        answerRead(open.begin(), std::nullopt, false);
        refused = false;
    }
    // Answers the latest open read (another owner, quicker than the first).
    void answerNewest(std::optional<QString> value) {
        if (!open.empty()) answerRead(std::prev(open.end()), std::move(value));
    }

    long count = 0;
    std::optional<double> time;  // set by hand: the server's time of the latest copy
    unsigned long owner = 1;     // the window that takes the clipboard at the next copy
    std::map<long, Change> changes;
    bool unanswered = false;
    bool refused = false;
    std::optional<QString> text;
    mutable int textReads = 0;
    bool mute = false;
    std::deque<TextRead> open;

private:
    void answerRead(std::deque<TextRead>::iterator read, std::optional<QString> value, bool silent = true) {
        if (read == open.end()) return;
        TextRead done = std::move(*read);
        open.erase(read);
        unanswered = !value && silent;
        done(std::move(value));
        unanswered = false;
    }
};

}  // namespace testsupport
