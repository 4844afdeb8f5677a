#include "platform/exact_utf8.h"

namespace platform {

QString fromUtf8Exactly(QByteArrayView bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    QString text = QString::fromUtf8(bytes.sliced(3));
    text.prepend(QChar(0xFEFF));
    return text;
}

}  // namespace platform
