#include "clipboard/capture_spool.h"

#include "platform/log.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

namespace clipboard {

QString CaptureSpool::defaultFolder() {
    const std::string container = platform::applicationGroupContainer(platform::kApplicationGroup);
    if (container.empty()) return {};
    return QString::fromStdString(container) + "/Library/Application Support/Capture Spool";
}

QString CaptureSpool::fileFor(const QString& id) const { return folder_ + "/" + id + ".json"; }

bool CaptureSpool::keep(const CapturedNote& note, QString* why) const {
    if (folder_.isEmpty()) {
        *why = "no group container";
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        *why = "cannot create " + folder_;
        return false;
    }
    const QJsonObject object{{"id", note.id}, {"date", note.date}, {"body", note.body}};
    // Whole or not at all: a file cut short by a crash never exists.
    QSaveFile file(fileFor(note.id));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

void CaptureSpool::remove(const QString& id) const {
    if (!folder_.isEmpty()) QFile::remove(fileFor(id));
}

std::vector<CapturedNote> CaptureSpool::pending() const {
    std::vector<CapturedNote> notes;
    if (folder_.isEmpty()) return notes;
    const QDir folder(folder_);
    for (const QString& name : folder.entryList({"*.json"}, QDir::Files)) {
        QFile file(folder.filePath(name));
        const QJsonObject object =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        CapturedNote note{object.value("id").toString(), object.value("date").toDouble(),
                          object.value("body").toString()};
        if (note.id.isEmpty() || !object.value("body").isString() || note.id + ".json" != name) {
            platform::systemLog("[QuillariumClipboard] Unreadable spooled capture left in place: " +
                                file.fileName().toStdString());
            continue;
        }
        notes.push_back(std::move(note));
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const CapturedNote& a, const CapturedNote& b) { return a.date < b.date; });
    return notes;
}

}  // namespace clipboard
