#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QFile;

namespace platform {

// The bytes of an open file that measured `size` bytes when it was opened,
// but never more than `largest` + 1 of them: the one byte over tells a
// file that grew, or that has no size of its own, and no more is read or
// held. Absent on a read error, with *why in the system's words.
std::optional<QByteArray> readAtMost(QFile& file, qint64 size, qint64 largest, QString* why);

// Whether `path` is itself a symbolic link (it is not followed).
bool isLink(const QString& path);

// The bytes of an entry in a folder the program keeps for itself, read only
// when it is what the program could have written there: a regular file,
// opened without following a link and without waiting on a pipe, of at most
// `largest` bytes (never more is read, should it grow meanwhile). Absent
// otherwise, with *why in words: "a link", "not a regular file", "<n> bytes,
// more than it can hold" or the system's words.
std::optional<QByteArray> readOwnEntry(const QString& path, qint64 largest, QString* why);

}  // namespace platform
