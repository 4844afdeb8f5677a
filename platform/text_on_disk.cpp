#include "platform/text_on_disk.h"

#include "platform/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

constexpr char kPrefix[] = "copy.";

}  // namespace

std::unique_ptr<TextOnDisk> TextOnDisk::create(const QString& folder, TextInParts::Encoding encoding, QString* why) {
    // Copied text goes only into the helper's own folder, never where a
    // link put in its place leads.
    if (QFileInfo(folder).isSymLink()) {
        *why = folder + ": is a link, not a folder";
        return nullptr;
    }
    if (!QDir().mkpath(folder)) {
        *why = folder + ": cannot be created, " + describeWriteErrno(errno);
        return nullptr;
    }
    auto file = std::make_unique<QTemporaryFile>(folder + "/" + kPrefix + "XXXXXX");
    // Named, not left unnamed (O_TMPFILE): what the helper keeps on disk can
    // be seen, and what a killed run left is found and removed at the next.
    if (!file->open() || file->fileName().isEmpty()) {
        *why = folder + ": " + file->errorString();
        return nullptr;
    }
    return std::unique_ptr<TextOnDisk>(new TextOnDisk(std::move(file), encoding));
}

void TextOnDisk::removeLeftovers(const QString& folder) {
    if (QFileInfo(folder).isSymLink()) return;  // what it leads to is not ours
    QDir dir(folder);
    for (const QString& name :
         dir.entryList({QString(kPrefix) + "*"}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
        dir.remove(name);
}

bool TextOnDisk::append(QByteArrayView bytes, QString* why) {
    // Flushed at once, so that a full disk is told here, with the bytes
    // before these known to be in the file.
    if (file_->write(bytes.data(), bytes.size()) == bytes.size() && file_->flush()) {
        size_ += bytes.size();
        return true;
    }
    const int code = errno;
    *why = QFileInfo(file_->fileName()).path() + ": " + describeWriteErrno(code);
    return false;
}

bool TextOnDisk::rewind() {
    decoded_ = 0;
    return file_->seek(0);
}

TextOnDisk::Decoded TextOnDisk::decodeNext(TextInParts& text, qsizetype most) {
    // Only what was kept: a write the disk refused may have left part of
    // its bytes after them.
    const qsizetype length = std::min(most, size_ - decoded_);
    if (length == 0) return Decoded::End;
    slice_.resize(length);
    if (file_->read(slice_.data(), length) != length) return Decoded::Failed;
    text.append(slice_);
    decoded_ += length;
    return decoded_ == size_ ? Decoded::End : Decoded::More;
}

}  // namespace platform
