#pragma once
#include "platform/pasteboard.h"

#include <utility>

namespace testsupport {

// A pasteboard that tests copy to by hand.
class FakePasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return count; }
    std::optional<double> changeTime() const override { return time; }
    std::optional<QString> plainText() const override {
        ++textReads;
        return text;
    }
    void copy(const QString& value) {
        ++count;
        text = value;
    }
    void copyImage() {
        ++count;
        text.reset();
    }
    // An owner that does not answer: reads stay open until answered by hand
    // or ended by the next read, with an answer that has come in meanwhile
    // or absent.
    void readPlainText(TextRead done) override {
        if (!mute) {
            done(plainText());
            return;
        }
        ++textReads;
        if (open) std::exchange(open, nullptr)(std::exchange(arrived, std::nullopt));
        open = std::move(done);
    }
    void answer(std::optional<QString> value) {
        if (open) std::exchange(open, nullptr)(std::move(value));
    }
    // The owner has answered, but the event loop has not taken it in yet.
    void answerArrives(const QString& value) { arrived = value; }

    long count = 0;
    std::optional<double> time;  // set by hand: the server's time of the latest copy
    std::optional<QString> text;
    mutable int textReads = 0;
    bool mute = false;
    TextRead open;
    std::optional<QString> arrived;
};

}  // namespace testsupport
