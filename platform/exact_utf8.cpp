#include "platform/exact_utf8.h"

namespace platform {

QString fromUtf8Exactly(QByteArrayView bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    QString text = QString::fromUtf8(bytes.sliced(3));
    text.prepend(QChar(0xFEFF));
    return text;
}

qsizetype bytesReplacedInDecoding(QByteArrayView bytes, QStringView decoded) {
    constexpr char16_t kReplacement = 0xFFFD;
    if (!decoded.contains(QChar(kReplacement))) return 0;
    // Every valid sequence decodes to characters whose UTF-8 is that
    // sequence again; each invalid run became one U+FFFD of its own.
    qsizetype utf8Length = 0, replacements = 0;
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        utf8Length += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
        if (u == kReplacement) ++replacements;
    }
    const qsizetype written = bytes.count(QByteArrayView("\xEF\xBF\xBD"));
    const qsizetype introduced = replacements - written;
    return bytes.size() - (utf8Length - 3 * introduced);
}

}  // namespace platform
