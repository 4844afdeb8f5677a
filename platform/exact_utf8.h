#pragma once
#include <QByteArrayView>
#include <QString>

namespace platform {

// UTF-8 to text, keeping a leading U+FEFF as the character it is. Qt's own
// QString::fromUtf8 drops it as a byte order mark, so a note or capture
// that begins with one (or a stored piece of text that does) would lose it.
QString fromUtf8Exactly(QByteArrayView bytes);

// How many of `bytes` were not UTF-8 and were each replaced by U+FFFD in
// `decoded`, their text from fromUtf8Exactly. Nothing is decoded again.
qsizetype bytesReplacedInDecoding(QByteArrayView bytes, QStringView decoded);

}  // namespace platform
