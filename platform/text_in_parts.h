#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// A text whose bytes arrive in parts (a clipboard transfer in chunks),
// decoded as each part comes, so that its bytes are never all held beside
// the text they make. The text is exactly what decoding all the bytes at
// once gives (fromUtf8Exactly, or Latin-1), the replaced bytes counted as
// bytesReplacedInDecoding counts them.
class TextInParts {
public:
    enum class Encoding { Utf8, Latin1 };
    explicit TextInParts(Encoding encoding) : encoding_(encoding) {}

    // Room for this many characters, so that no part moves the text.
    void reserve(qsizetype characters);
    void append(QByteArrayView part);
    // The whole text; the object is left empty.
    QString take();
    // Inside UTF-8, after take(): bytes that were not UTF-8.
    qsizetype replacedBytes() const { return replacedBytes_; }
    // Bytes held back for the next part, the start of a character it may
    // finish: never more than a character's.
    qsizetype heldBytes() const { return undecoded_.size(); }

private:
    void decode(QByteArrayView bytes);
    // Decodes the bytes up to their last character boundary and holds the
    // rest back.
    void decodeUpToBoundary(QByteArrayView bytes);
    Encoding encoding_;
    QString text_;
    // The bytes from the last character boundary on: a character begun
    // there may go on in the next part.
    QByteArray undecoded_;
    qsizetype replacedBytes_ = 0;
};

}  // namespace platform
