#pragma once
#include "platform/pasteboard.h"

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
    bool readUnderway() const override { return underway; }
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
    // An owner that does not answer: reads stay open until answered by hand
    // or ended by the next read, with an answer that has come in meanwhile
    // or absent.
    void readPlainText(TextRead done) override {
        if (!mute) {
            done(plainText());
            return;
        }
        // Answered later by hand, with the text of the change it was asked for.
        ++textReads;
        if (open) {
            unanswered = !arrived;
            std::exchange(open, nullptr)(std::exchange(arrived, std::nullopt));
            unanswered = false;
        }
        open = std::move(done);
    }
    // No value: the owner stayed silent until the read gave up.
    void answer(std::optional<QString> value) {
        unanswered = !value;
        if (open) std::exchange(open, nullptr)(std::move(value));
        unanswered = false;
    }
    // The owner has answered, but the event loop has not taken it in yet.
    void answerArrives(const QString& value) { arrived = value; }

    long count = 0;
    std::optional<double> time;  // set by hand: the server's time of the latest copy
    unsigned long owner = 1;     // the window that takes the clipboard at the next copy
    std::map<long, Change> changes;
    bool unanswered = false;
    bool underway = false;  // the open read's text is arriving in parts
    std::optional<QString> text;
    mutable int textReads = 0;
    bool mute = false;
    TextRead open;
    std::optional<QString> arrived;
};

}  // namespace testsupport
