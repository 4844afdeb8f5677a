#pragma once
#include "platform/large_text_holds.h"
#include "platform/text_in_parts.h"
#include "platform/text_on_disk.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace platform {

// Texts whose bytes were kept on disk as they arrived, because another
// large text was held then. Each is decoded once no text whose read began
// before its own is held, oldest first and one at a time, a slice per turn
// of the event loop, and handed over with its hold; its file goes then.
// One kept waiting kLongestWaitMs is decoded all the same, beside what is
// held: a capture waiting on a store that stays busy must not hold up the
// copies after it for long.
class ParkedTexts final : public QObject {
public:
    // The text (absent when its file could not be read back), the bytes of
    // it that were not UTF-8, and its hold.
    using Told = std::function<void(std::optional<QString> text, qsizetype replacedBytes, LargeTextHolds::Hold)>;

    ParkedTexts();
    ~ParkedTexts() override;
    ParkedTexts(const ParkedTexts&) = delete;
    ParkedTexts& operator=(const ParkedTexts&) = delete;

    // `order` is its read's (LargeTextHolds::nextOrder()).
    void park(std::unique_ptr<TextOnDisk> bytes, quint64 order, Told told);
    // Whether any waits or is being decoded.
    bool any() const { return !parked_.empty(); }
    // The helper is about to end: each text still waiting is decoded here
    // and now, oldest first, beside whatever is held, and handed over, until
    // `deadline`. How many are left.
    std::size_t finishBy(QDeadlineTimer deadline);

    static constexpr int kLongestWaitMs = 10000;
    // What a turn of the event loop decodes.
    static constexpr qsizetype kSliceBytes = 1024 * 1024;

private:
    struct Parked {
        std::unique_ptr<TextOnDisk> bytes;
        quint64 order;
        Told told;
        QElapsedTimer since;
    };
    void decodeWhenFree();
    // Sets up the decoding of the oldest; false when its file cannot be
    // read back (it has been handed over as lost).
    bool beginDecoding();
    void decodeSlice();
    // One slice of the oldest's text; true while more of it is left.
    bool decodeStep();
    void decodeLater();
    void hand(std::optional<QString> text);

    std::deque<Parked> parked_;
    // The oldest one's text while it is decoded, and its hold.
    std::optional<TextInParts> text_;
    LargeTextHolds::Hold hold_;
    bool sliceDue_ = false;
    QTimer* wait_;
    int listener_;
};

}  // namespace platform
