#include "app/notes/unsaved_changes_file.h"

#include "platform/paths.h"
#include "platform/whole_file.h"
#include "store/notes_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {
// Each window of a run keeps a file of its own.
int made = 0;
}  // namespace

UnsavedChangesFile::UnsavedChangesFile(const std::string& storePath)
    : folders_{QFileInfo(QString::fromStdString(storePath)).absolutePath() + "/Unsaved Changes",
               QString::fromStdString(platform::xdgStateHome() + "/" + platform::kApplicationGroup) +
                   "/Unsaved Changes"},
      name_(QStringLiteral("%1-%2-%3.json").arg(QDateTime::currentMSecsSinceEpoch()).arg(::getpid()).arg(++made)) {}

bool UnsavedChangesFile::keep(const std::vector<CodableNote>& notes) {
    if (notes.empty()) {
        discard();
        return true;
    }
    const QByteArray json = encodeNotesJson(notes);
    QStringList failures;
    for (const QString& folder : folders_) {
        const QString file = folder + "/" + name_;
        const platform::WriteOutcome written =
            QDir().mkpath(folder) ? platform::writeWholeFile(file, json)
                                  : platform::WriteOutcome{false, platform::WriteFault::Other,
                                                           folder + ": cannot be created"};
        if (!written.ok) {
            failures << written.error;
            continue;
        }
        // Moved to another place: the older copy would only be taken up twice.
        if (!path_.isEmpty() && path_ != file) QFile::remove(path_);
        path_ = file;
        why_.clear();
        return true;
    }
    why_ = failures.join(QStringLiteral("; "));
    return false;
}

void UnsavedChangesFile::discard() {
    if (!path_.isEmpty()) QFile::remove(path_);
    path_.clear();
    why_.clear();
}

QStringList UnsavedChangesFile::earlierFiles() const {
    QStringList files;
    for (const QString& folder : folders_) {
        const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : found)
            if (file.fileName() != name_) files << file.absoluteFilePath();
    }
    return files;
}

std::optional<std::vector<CodableNote>> UnsavedChangesFile::read(const QString& file, QString* error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return std::nullopt;
    }
    return decodeNotesJson(in.readAll(), error);
}
