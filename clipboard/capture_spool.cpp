#include "clipboard/capture_spool.h"

#include "clipboard/capture_json.h"
#include "platform/log.h"
#include "platform/own_entry.h"
#include "platform/pasteboard.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace clipboard {
namespace {

void log(const QString& line) { platform::systemLog("[QuillariumClipboard] INFO: " + line.toStdString()); }

// Milliseconds since 1970 up to the end of the year 9999, as dates are
// written; anything else is no date.
std::optional<double> readDate(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double date = value.toDouble();
    if (!std::isfinite(date) || date < 0 || date > 253402300799999.0) return std::nullopt;
    return date;
}

// A capture's order as written: a whole number from 1 to 2^53, which a
// double holds exactly; anything else is none.
std::optional<qint64> readOrder(const QJsonValue& value) {
    const double order = value.toDouble(-1);
    if (!(order >= 1 && order <= 9007199254740992.0) || order != std::floor(order)) return std::nullopt;
    return qint64(order);
}

// The whole-file writer's temporary name for a spool file: <name>.json.XXXXXX.
bool isWriterLeftover(const QString& name) {
    const qsizetype mark = name.lastIndexOf(QLatin1String(".json."));
    return mark > 0 && name.size() - mark - 6 == 6;
}

// The JSON object in a spool entry; absent, and said in the log, for an
// entry the spool could not have written, which stays where it is.
std::optional<QJsonObject> readObject(const QString& path, qint64 largest) {
    QString why;
    const auto bytes = platform::readOwnEntry(path, largest, &why);
    if (!bytes) {
        log("Spool entry left in place (" + why + "): " + path);
        return std::nullopt;
    }
    return QJsonDocument::fromJson(*bytes).object();
}

// Whether an object is a capture whose file is named for its id.
bool isCaptureNamed(const QJsonObject& object, const QString& name) {
    const QString id = object.value("id").toString();
    return !id.isEmpty() && object.value("body").isString() && id + ".json" == name;
}

}  // namespace

qint64 CaptureSpool::largestFile() {
    // A character becomes at most six bytes of JSON ("\u001f"); the rest is
    // the id, the date and the names.
    return 6 * platform::GeneralPasteboard::kLargestTextBytes + 4096;
}

bool CaptureSpool::folderIsLink() const { return platform::isLink(folder_); }

QString CaptureSpool::defaultFolder() {
    // Named even when it cannot be made yet (a read-only disk): each capture
    // tries to make it again.
    return QString::fromStdString(platform::xdgDataHome() + "/" + platform::kApplicationGroup) +
           "/Library/Application Support/Capture Spool";
}

QString CaptureSpool::fileFor(const QString& id) const { return folder_ + "/" + id + ".json"; }

bool CaptureSpool::keep(const CapturedNote& note, QString* why) const {
    if (folder_.isEmpty()) {
        *why = "no group container";
        return false;
    }
    if (folderIsLink()) {
        *why = folder_ + ": a link, not a folder of its own; it is not used";
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        *why = folder_ + ": cannot be created, " + platform::describeWriteErrno(errno);
        return false;
    }
    platform::WholeFileWriter file(fileFor(note.id));
    // A refused piece is said by the commit.
    writeCaptureJson(note, [&](QByteArrayView piece) { return file.append(piece); });
    const platform::WriteOutcome written = file.commit();
    if (written.ok) return true;
    // Said by folder, not by file, so that one cause reads the same for every capture.
    switch (written.fault) {
        case platform::WriteFault::DiskFull: *why = folder_ + ": disk full"; break;
        case platform::WriteFault::ReadOnly: *why = folder_ + ": read-only"; break;
        default: *why = written.error;
    }
    return false;
}

void CaptureSpool::remove(const QString& id) const {
    if (!folder_.isEmpty()) QFile::remove(fileFor(id));
}

void CaptureSpool::setAside(const QString& path) const {
    const QString aside = folder_ + "/Unreadable";
    const QString target = aside + "/" + QFileInfo(path).fileName();
    // Through a link the file would leave the spool for a folder of the user's.
    if (platform::isLink(aside)) {
        log("Unreadable spooled capture left in place (Unreadable is a link): " + path);
        return;
    }
    if (QDir().mkpath(aside) &&
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
        log("Unreadable spooled capture moved to " + target);
    } else {
        log("Unreadable spooled capture left in place (" + platform::describeWriteErrno(errno) + "): " + path);
    }
}

void CaptureSpool::takeUpLeftovers() const {
    if (folder_.isEmpty()) return;
    if (folderIsLink()) {
        log("The capture spool is a link, not a folder of its own; it is not used, and captures are kept in "
            "memory until saved: " + folder_);
        return;
    }
    const QDir folder(folder_);
    for (const QString& name : folder.entryList({"*.json.*"}, QDir::Files | QDir::System | QDir::Hidden)) {
        if (!isWriterLeftover(name)) continue;
        const QString path = folder.filePath(name);
        const QString target = folder.filePath(name.left(name.size() - 7));
        const auto object = readObject(path, largestFile());
        if (!object) continue;
        const bool complete = isCaptureNamed(*object, QFileInfo(target).fileName());
        // A capture already spooled under its own name is the same one.
        if (complete && QFileInfo::exists(target)) {
            QFile::remove(path);
        } else if (complete && std::rename(QFile::encodeName(path).constData(),
                                           QFile::encodeName(target).constData()) == 0) {
            log("Capture left mid-write by an earlier run taken up: " + target);
        } else {
            setAside(path);
        }
    }
}

std::vector<CapturedNote> CaptureSpool::pending() const {
    std::vector<CapturedNote> notes;
    if (folder_.isEmpty() || folderIsLink()) return notes;
    const QDir folder(folder_);
    // Links and pipes too: they are named in the log, not skipped unseen.
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files | QDir::Dirs | QDir::System |
                                                                QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = folder.filePath(name);
        const auto read = readObject(path, largestFile());
        if (!read) continue;
        const QJsonObject& object = *read;
        QFileInfo file(path);
        CapturedNote note{object.value("id").toString(), 0, object.value("body").toString()};
        if (!isCaptureNamed(object, name)) {
            setAside(path);
            continue;
        }
        if (const auto date = readDate(object.value("date"))) {
            note.date = *date;
        } else {
            note.date = double(file.lastModified().toMSecsSinceEpoch());
            log("Spooled capture without a readable date keeps the time its file was written: " + path);
        }
        // Earlier builds wrote none: their captures are placed by their dates.
        if (object.contains("order")) {
            if (const auto order = readOrder(object.value("order")))
                note.order = *order;
            else
                log("Spooled capture without a readable order is placed by its date: " + path);
        }
        notes.push_back(std::move(note));
    }
    std::stable_sort(notes.begin(), notes.end(), takenBefore);
    return notes;
}

}  // namespace clipboard
