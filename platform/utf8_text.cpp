/*
 * Decodes UTF-8 in one call, with ConvertInitialBom keeping a leading U+FEFF.
 */
#include "platform/utf8_text.h"

#include <QStringDecoder>

namespace platform {

QString utf8Text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

}  // namespace platform
