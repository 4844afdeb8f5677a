#include "clipboard/capture_spool.h"

#include "platform/log.h"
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

}  // namespace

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
    if (!QDir().mkpath(folder_)) {
        *why = folder_ + ": cannot be created, " + platform::describeWriteErrno(errno);
        return false;
    }
    const QJsonObject object{{"id", note.id}, {"date", note.date}, {"body", note.body}};
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Qt's JSON reader drops a U+FEFF that begins a string, unless escaped.
    // The keys are written sorted, so the body comes first.
    const QByteArray rawMark = "{\"body\":\"\xEF\xBB\xBF";
    if (json.startsWith(rawMark)) json.replace(0, rawMark.size(), "{\"body\":\"\\ufeff");
    const platform::WriteOutcome written = platform::writeWholeFile(fileFor(note.id), json);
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
    if (QDir().mkpath(aside) &&
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
        log("Unreadable spooled capture moved to " + target);
    } else {
        log("Unreadable spooled capture left in place (" + platform::describeWriteErrno(errno) + "): " + path);
    }
}

std::vector<CapturedNote> CaptureSpool::pending() const {
    std::vector<CapturedNote> notes;
    if (folder_.isEmpty()) return notes;
    const QDir folder(folder_);
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files)) {
        QFile file(folder.filePath(name));
        const QJsonObject object =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        file.close();
        CapturedNote note{object.value("id").toString(), 0, object.value("body").toString()};
        if (note.id.isEmpty() || !object.value("body").isString() || note.id + ".json" != name) {
            setAside(file.fileName());
            continue;
        }
        if (const auto date = readDate(object.value("date"))) {
            note.date = *date;
        } else {
            note.date = double(QFileInfo(file).lastModified().toMSecsSinceEpoch());
            log("Spooled capture without a readable date keeps the time its file was written: " + file.fileName());
        }
        notes.push_back(std::move(note));
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const CapturedNote& a, const CapturedNote& b) { return a.date < b.date; });
    return notes;
}

}  // namespace clipboard
