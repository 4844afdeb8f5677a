#include "platform/text_in_parts.h"

#include "platform/exact_utf8.h"

#include <QStringDecoder>

#include <utility>

namespace platform {

void TextInParts::reserve(qsizetype characters) {
    // The decoder asks room for one character more than it may write.
    text_.reserve(characters + 1);
}

void TextInParts::append(QByteArrayView part) {
    if (encoding_ == Encoding::Latin1) {
        text_.append(QLatin1StringView(part));
        return;
    }
    qsizetype end = part.size();
    while (end > 0 && static_cast<unsigned char>(part[end - 1]) >= 0x80) --end;
    if (end == 0) {
        undecoded_.append(part);
        return;
    }
    if (undecoded_.isEmpty()) {
        decode(part.first(end));
    } else {
        undecoded_.append(part.first(end));
        decode(undecoded_);
    }
    undecoded_ = part.sliced(end).toByteArray();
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
