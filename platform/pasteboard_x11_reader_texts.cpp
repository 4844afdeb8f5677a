#include "platform/pasteboard_x11_reader_request.h"

#include "platform/heap.h"
#include "platform/log.h"
#include "platform/parked_texts.h"
#include "platform/pasteboard.h"

#include <algorithm>

namespace platform {

void X11ClipboardReader::takeBytes(Request& request, unsigned long type, QByteArrayView bytes) {
    request.received += bytes.size();
    if (request.overCap) return;
    // The size an INCR answer gives is the text's least: one over the cap is
    // not taken from its first byte on.
    if (std::max(request.received, request.announcedBytes) > GeneralPasteboard::kLargestTextBytes) {
        dropTextOverTheCap(request);
        return;
    }
    // A text's type comes with its first bytes (and with the end of a
    // transfer that sent none).
    if (!request.text && !request.onDisk && request.received == bytes.size()) {
        if (type == utf8_ || type == utf8Mime_) {
            beginText(request, TextInParts::Encoding::Utf8);
        } else if (type == string_) {
            beginText(request, TextInParts::Encoding::Latin1);
        }
    }
    if (request.onDisk) {
        keepOnDisk(request, bytes);
    } else if (request.text) {
        request.text->append(bytes);
    }
}

void X11ClipboardReader::beginText(Request& request, TextInParts::Encoding encoding) {
    // A transfer in parts goes to disk while another large text is held
    // (or waits there), so that two are never in memory at once; its owner
    // is served all the same.
    if (parked_ && request.incremental && !request.blocking && (LargeTextHolds::anyHeld() || parked_->any())) {
        QString why;
        request.onDisk = TextOnDisk::create(largeTextFolder_, encoding, &why);
        if (request.onDisk) return;
        logInfo("A large copy is read into memory beside another, since it cannot be kept on disk: " +
                why.toStdString());
    }
    decodeInMemory(request, encoding);
}

void X11ClipboardReader::decodeInMemory(Request& request, TextInParts::Encoding encoding) {
    request.text.emplace(encoding);
    // No more characters than bytes, and never past the largest taken.
    request.text->reserve(std::min<qsizetype>(request.announcedBytes, GeneralPasteboard::kLargestTextBytes));
    if (request.incremental) request.hold = LargeTextHolds::take(request.order);
}

void X11ClipboardReader::keepOnDisk(Request& request, QByteArrayView bytes) {
    QString why;
    if (request.onDisk->append(bytes, &why)) return;
    logInfo("A large copy is read into memory beside another, since the rest of it cannot be kept on disk: " +
            why.toStdString());
    // What the disk took is decoded from it, then the rest as it comes.
    const std::unique_ptr<TextOnDisk> onDisk = std::move(request.onDisk);
    decodeInMemory(request, onDisk->encoding());
    TextOnDisk::Decoded decoded = onDisk->rewind() ? TextOnDisk::Decoded::More : TextOnDisk::Decoded::Failed;
    while (decoded == TextOnDisk::Decoded::More)
        decoded = onDisk->decodeNext(*request.text, ParkedTexts::kSliceBytes);
    if (decoded == TextOnDisk::Decoded::Failed) {
        logWarning("A large copy could not be read back from disk, and is lost");
        dropText(request);
        return;
    }
    request.text->append(bytes);
}

void X11ClipboardReader::park(Request& request) {
    if (Done done = std::exchange(request.done, nullptr)) {
        parked_->park(std::move(request.onDisk), request.order,
                      [this, done = std::move(done)](std::optional<QString> text, qsizetype replacedBytes,
                                                     LargeTextHolds::Hold hold) {
                          tell(done, std::move(text), NoText::Offered, replacedBytes, std::move(hold));
                      });
    }
    finish(request, std::nullopt, NoText::OnDisk);
}

std::size_t X11ClipboardReader::finishTextsOnDisk(QDeadlineTimer deadline) {
    return parked_ ? parked_->finishBy(deadline) : 0;
}

void X11ClipboardReader::dropTextOverTheCap(Request& request) {
    systemLog("INFO: The clipboard holds more than " +
              std::to_string(GeneralPasteboard::kLargestTextBytes / (1024 * 1024)) + " MB; it is not kept");
    dropText(request);
}

void X11ClipboardReader::dropText(Request& request) {
    request.overCap = true;
    request.text.reset();
    request.onDisk.reset();
    request.hold.reset();
    releaseFreedMemory();
    // Nothing waits on the rest: it is taken in the background, a waiting
    // caller handed no text now.
    request.blocking = false;
    allowChunkSilence(request);
    if (Done done = std::exchange(request.done, nullptr)) tell(std::move(done), std::nullopt, NoText::Offered, 0);
}

}  // namespace platform
