#include "platform/text_in_parts.h"

#include "platform/exact_utf8.h"

#include <utility>

namespace platform {

void TextInParts::append(QByteArrayView part) {
    if (encoding_ == Encoding::Latin1) {
        text_ += QString::fromLatin1(part);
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
    // Each part keeps a U+FEFF it begins with, as the text would in the
    // middle: only the whole text's first one would be taken for a mark.
    const QString decoded = fromUtf8Exactly(bytes);
    replacedBytes_ += bytesReplacedInDecoding(bytes, decoded);
    text_ += decoded;
}

QString TextInParts::take() {
    if (!undecoded_.isEmpty()) decode(std::exchange(undecoded_, {}));
    // Room reserved for more than came (characters of several bytes) is
    // not kept with the text.
    if (text_.capacity() > text_.size()) text_.squeeze();
    return std::exchange(text_, {});
}

}  // namespace platform
