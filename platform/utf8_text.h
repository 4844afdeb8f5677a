#pragma once
#include <QByteArrayView>
#include <QString>

namespace platform {

// The text of UTF-8 bytes, character for character. QString::fromUtf8 drops
// a leading U+FEFF as a byte-order mark; in a note's text it is a character
// the user typed or copied, and it stays.
QString utf8Text(QByteArrayView bytes);

}  // namespace platform
