/*
 * Queues large texts kept on disk and decodes them one at a time, oldest first, in slices run from
 * the event loop. park() appends, decodeWhenFree() starts the front entry once no earlier read is
 * held or the longest wait is over, and hand() delivers the result and moves on to the next. While
 * text_ is set, a decoding of the front entry is under way.
 */
#include "platform/parked_texts.h"

#include "platform/log.h"
#include "platform/pasteboard.h"

#include <QTimer>
#include <algorithm>

namespace platform {

ParkedTexts::ParkedTexts() : wait_(new QTimer(this)) {
    wait_->setSingleShot(true);
    connect(wait_, &QTimer::timeout, this, [this] { decodeWhenFree(); });
    // A released hold brings a new attempt at once; the timer covers holds that are kept too long.
    listener_ = LargeTextHolds::listen(this, [this] { decodeWhenFree(); });
}

ParkedTexts::~ParkedTexts() { LargeTextHolds::stopListening(listener_); }

void ParkedTexts::park(std::unique_ptr<TextOnDisk> bytes, quint64 order, Told told) {
    parked_.push_back({std::move(bytes), order, std::move(told), {}});
    parked_.back().since.start();
    decodeWhenFree();
}

void ParkedTexts::decodeWhenFree() {
    // A decoding under way needs no start: hand() calls here again when it ends.
    if (parked_.empty() || text_) return;
    Parked& oldest = parked_.front();
    const qint64 waited = oldest.since.elapsed();
    if (LargeTextHolds::heldBefore(oldest.order)) {
        // The wait counts from parking, so time spent behind other entries is included and the
        // timer gets only the remainder.
        if (waited < kLongestWaitMs) {
            wait_->start(static_cast<int>(kLongestWaitMs - waited));
            return;
        }
        logInfo("A large copy is read beside another still held after " + std::to_string(kLongestWaitMs / 1000) +
                " s");
    }
    wait_->stop();
    if (beginDecoding()) decodeLater();
}

bool ParkedTexts::beginDecoding() {
    Parked& oldest = parked_.front();
    // Held from its first decoded byte: a transfer that begins meanwhile
    // keeps its bytes on disk.
    hold_ = LargeTextHolds::take(oldest.order);
    text_.emplace(oldest.bytes->encoding());
    // No more characters than bytes.
    text_->reserve(std::min<qsizetype>(oldest.bytes->size(), GeneralPasteboard::kLargestTextBytes));
    // text_ has to exist before this point, because hand() reads its replaced-byte count even
    // after a failure.
    if (oldest.bytes->rewind()) return true;
    hand(std::nullopt);
    return false;
}

// Decodes without returning to the event loop and without waiting for other holds. The deadline is
// tested between slices, so the last one may overrun it. Returns how many texts remain parked.
std::size_t ParkedTexts::finishBy(QDeadlineTimer deadline) {
    wait_->stop();
    // Each handing over may start the next one's decoding: it goes on here.
    while (!parked_.empty() && !deadline.hasExpired()) {
        // On failure the entry has already been handed over and removed, so the loop looks at the
        // queue anew.
        if (!text_ && !beginDecoding()) continue;
        decodeStep();
    }
    // What is left goes on as before.
    if (text_) {
        decodeLater();
    } else {
        decodeWhenFree();
    }
    return parked_.size();
}

void ParkedTexts::decodeLater() {
    // At most one slice is queued at a time, however often this is called.
    if (sliceDue_) return;
    sliceDue_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sliceDue_ = false;
            decodeSlice();
        },
        Qt::QueuedConnection);
}

void ParkedTexts::decodeSlice() {
    // finishBy() may have completed the text after this slice was queued.
    if (text_ && decodeStep()) decodeLater();
}

bool ParkedTexts::decodeStep() {
    switch (parked_.front().bytes->decodeNext(*text_, kSliceBytes)) {
        case TextOnDisk::Decoded::More: return true;
        case TextOnDisk::Decoded::End: hand(text_->take()); return false;
        case TextOnDisk::Decoded::Failed: hand(std::nullopt); return false;
    }
    return false;
}

void ParkedTexts::hand(std::optional<QString> text) {
    // Taken off the queue before the callback runs, so that the callback may park another text.
    Parked done = std::move(parked_.front());
    parked_.pop_front();
    const qsizetype replaced = text_->replacedBytes();
    text_.reset();
    if (!text) logWarning("A large copy kept on disk could not be read back, and is lost");
    // Its file goes before the text is handed on: the text is in memory now.
    done.bytes.reset();
    // The hold passes to the receiver with the text, leaving hold_ empty for the next decoding.
    done.told(std::move(text), replaced, std::exchange(hold_, nullptr));
    decodeWhenFree();
}

}  // namespace platform
