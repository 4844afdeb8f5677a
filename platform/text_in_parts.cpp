#include "platform/text_in_parts.h"

#include "platform/exact_utf8.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace platform {

void TextInParts::reserve(qsizetype characters) {
    // The decoder asks room for one character more than it may write.
    text_.reserve(characters + 1);
}

namespace {

bool continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The last place in `bytes` (which begin at a boundary) where the bytes
// before it decode alone exactly as they would with what follows: before a
// byte that is no continuation byte, which ends whatever came before it, or
// after three continuation bytes, since no character is longer than four
// bytes and the decoder replaces every invalid byte on its own. Always
// within three bytes of the end.
qsizetype lastBoundary(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype at = size; at > 0; --at) {
        if (at < size && !continues(bytes[at])) return at;
        if (at >= 3 && continues(bytes[at - 1]) && continues(bytes[at - 2]) && continues(bytes[at - 3])) return at;
    }
    return 0;
}

}  // namespace

void TextInParts::append(QByteArrayView part) {
    if (encoding_ == Encoding::Latin1) {
        text_.append(QLatin1StringView(part));
        return;
    }
    if (undecoded_.isEmpty()) {
        decodeUpToBoundary(part);
        return;
    }
    // What was held back goes on with the part's first bytes: four of them
    // always reach a boundary past it.
    const qsizetype head = std::min<qsizetype>(part.size(), 4);
    undecoded_.append(part.first(head));
    const qsizetype held = undecoded_.size() - head;
    if (head == part.size()) {
        decodeUpToBoundary(std::exchange(undecoded_, {}));
        return;
    }
    const qsizetype boundary = lastBoundary(undecoded_);
    decode(QByteArrayView(undecoded_).first(boundary));
    undecoded_.clear();
    decodeUpToBoundary(part.sliced(boundary - held));
}

void TextInParts::decodeUpToBoundary(QByteArrayView bytes) {
    const qsizetype boundary = lastBoundary(bytes);
    if (boundary > 0) decode(bytes.first(boundary));
    undecoded_ = bytes.sliced(boundary).toByteArray();
}

void TextInParts::decode(QByteArrayView bytes) {
    // Straight into the text: a decoded copy of each part, appended and
    // freed, cost a large text as much again as its decoding. Each part
    // keeps a U+FEFF it begins with, as the text would in the middle: only
    // the whole text's first one would be taken for a mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype start = text_.size();
    text_.resize(start + decoder.requiredSpace(bytes.size()));
    const QChar* end = decoder.appendToBuffer(text_.data() + start, bytes);
    text_.truncate(end - text_.constData());
    replacedBytes_ += bytesReplacedInDecoding(bytes, QStringView(text_).sliced(start));
}

QString TextInParts::take() {
    if (!undecoded_.isEmpty()) decode(std::exchange(undecoded_, {}));
    // Room reserved for more than came (characters of several bytes) is
    // not kept with the text.
    if (text_.capacity() > text_.size()) text_.squeeze();
    return std::exchange(text_, {});
}

}  // namespace platform
