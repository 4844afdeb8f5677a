#pragma once
#include "platform/text_in_parts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTemporaryFile>
#include <memory>

namespace platform {

// The bytes of one text in parts, kept in a temporary file of their own as
// they arrive rather than decoded, and decoded from it later. The file goes
// with the object.
class TextOnDisk {
public:
    // Absent, with *why, when no file can be made in `folder`.
    static std::unique_ptr<TextOnDisk> create(const QString& folder, TextInParts::Encoding encoding, QString* why);
    // Removes what an earlier run left in `folder` (it ended mid-read).
    static void removeLeftovers(const QString& folder);

    TextInParts::Encoding encoding() const { return encoding_; }
    // The bytes kept so far.
    qsizetype size() const { return size_; }
    // False, with *why, when the disk refused them (full, read-only): the
    // bytes kept before are still there to decode.
    bool append(QByteArrayView bytes, QString* why);

    // Decoding: from the first byte, at most `most` bytes a call, into
    // `text`. Failed when the file could not be read back.
    enum class Decoded { More, End, Failed };
    bool rewind();
    Decoded decodeNext(TextInParts& text, qsizetype most);

private:
    TextOnDisk(std::unique_ptr<QTemporaryFile> file, TextInParts::Encoding encoding)
        : file_(std::move(file)), encoding_(encoding) {}
    std::unique_ptr<QTemporaryFile> file_;
    TextInParts::Encoding encoding_;
    qsizetype size_ = 0;
    qsizetype decoded_ = 0;
    QByteArray slice_;  // one buffer for every slice read back
};

}  // namespace platform
