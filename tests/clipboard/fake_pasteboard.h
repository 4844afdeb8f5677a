#pragma once
#include "platform/pasteboard.h"

namespace testsupport {

// A pasteboard that tests copy to by hand.
class FakePasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return count; }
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

    long count = 0;
    std::optional<QString> text;
    mutable int textReads = 0;
};

}  // namespace testsupport
