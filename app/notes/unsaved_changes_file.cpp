#include "app/notes/unsaved_changes_file.h"

#include "platform/own_entry.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "store/notes_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each window of a run keeps a file of its own.
int made = 0;

constexpr const char* kFolderName = "/Unsaved Changes";
const QByteArray kStoredMark = ",\"stored\":true";

// The temporary folder is everyone's: ours is a folder in it that only this
// user owns and writes.
QString temporaryBase() {
    return QDir::tempPath() + "/" + platform::kApplicationGroup + "-" + QString::number(::getuid());
}

// Whether the folder may hold this user's changes: it is no link, and one
// under the temporary folder lies in a base only this user owns and writes
// (made so when missing and `make`).
bool isOwnFolder(const QString& folder, bool make) {
    if (platform::isLink(folder)) return false;
    const QString base = temporaryBase();
    if (!folder.startsWith(base + "/")) return true;
    const QByteArray name = QFile::encodeName(base);
    if (make) ::mkdir(name.constData(), 0700);
    struct stat entry {};
    return ::lstat(name.constData(), &entry) == 0 && S_ISDIR(entry.st_mode) && entry.st_uid == ::getuid() &&
           (entry.st_mode & 022) == 0;
}

QStringList lastResortFolders() {
    QStringList folders{temporaryBase() + kFolderName};
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/'))
        folders << QFile::decodeName(runtime) + "/" + platform::kApplicationGroup + kFolderName;
    return folders;
}

}  // namespace

UnsavedChangesFile::UnsavedChangesFile(const std::string& storePath)
    : folders_{QFileInfo(QString::fromStdString(storePath)).absolutePath() + kFolderName,
               QString::fromStdString(platform::xdgStateHome() + "/" + platform::kApplicationGroup) + kFolderName},
      lastResort_(lastResortFolders()),
      name_(QStringLiteral("%1-%2-%3.json").arg(QDateTime::currentMSecsSinceEpoch()).arg(::getpid()).arg(++made)) {}

platform::WriteFault UnsavedChangesFile::keepIn(const QString& folder, const QByteArray& json, QString* why) {
    // Through a link the file would land in a folder of the user's.
    if (!isOwnFolder(folder, true)) {
        *why = folder + ": a link, or not a folder of this user's own";
        return platform::WriteFault::Other;
    }
    if (!QDir().mkpath(folder)) {
        *why = folder + ": cannot be made, " + platform::describeWriteErrno(errno);
        return errno == ENOSPC ? platform::WriteFault::DiskFull
                               : errno == EROFS || errno == EACCES ? platform::WriteFault::ReadOnly
                                                                    : platform::WriteFault::Other;
    }
    const QString file = folder + "/" + name_;
    const platform::WriteOutcome written = platform::writeWholeFile(file, json);
    if (!written.ok) {
        switch (written.fault) {
            case platform::WriteFault::DiskFull: *why = folder + ": disk full"; break;
            case platform::WriteFault::ReadOnly: *why = folder + ": read-only"; break;
            default: *why = written.error;
        }
        return written.fault;
    }
    // Moved to another place: the older copy would only be taken up twice.
    if (!path_.isEmpty() && path_ != file) QFile::remove(path_);
    path_ = file;
    return platform::WriteFault::None;
}

bool UnsavedChangesFile::keep(const std::vector<Change>& changes, bool lastResort) {
    if (changes.empty()) {
        discard();
        return true;
    }
    QByteArray json("[");
    for (const Change& change : changes) {
        if (json.size() > 1) json += ',';
        QByteArray record = encodeNoteJson(change.note);
        // The exchange reader passes over a key it does not know, so the
        // file can still be imported by hand.
        if (change.stored) record.insert(record.size() - 1, kStoredMark);
        json += record;
    }
    json += ']';
    QStringList failures;
    bool allFull = true, allReadOnly = true;
    // Once there (the user asked to close), later changes follow them: the
    // file named to the user must not hold fewer than the window.
    const QStringList places = lastResort || isTemporary() ? folders_ + lastResort_ : folders_;
    for (const QString& folder : places) {
        QString why;
        const platform::WriteFault fault = keepIn(folder, json, &why);
        if (fault == platform::WriteFault::None) {
            why_.clear();
            whyInWords_.clear();
            return true;
        }
        failures << why;
        allFull = allFull && fault == platform::WriteFault::DiskFull;
        allReadOnly = allReadOnly && fault == platform::WriteFault::ReadOnly;
    }
    why_ = failures.join(QStringLiteral("; "));
    whyInWords_ = allFull       ? QStringLiteral("the disks they could be kept on are full")
                  : allReadOnly ? QStringLiteral("the folders they could be kept in are read-only")
                                : QStringLiteral("no folder they could be kept in can be written");
    return false;
}

bool UnsavedChangesFile::isTemporary() const {
    for (const QString& folder : lastResort_)
        if (!path_.isEmpty() && path_.startsWith(folder + "/")) return true;
    return false;
}

void UnsavedChangesFile::discard() {
    if (!path_.isEmpty()) QFile::remove(path_);
    path_.clear();
    why_.clear();
    whyInWords_.clear();
}

QStringList UnsavedChangesFile::earlierFiles(QStringList* skipped) const {
    QStringList files;
    for (const QString& folder : folders_ + lastResort_) {
        // Not there (the usual case for the temporary ones): nothing to take
        // up, and nothing to tell at every start.
        if (!platform::isLink(folder) && !QFileInfo::exists(folder)) continue;
        if (!isOwnFolder(folder, false)) {
            if (skipped) *skipped << folder + " (a link, or not a folder of this user's own; it is not used)";
            continue;
        }
        // Links, folders and pipes too: they are told, not passed over unseen.
        const QFileInfoList found = QDir(folder).entryInfoList(
            {QStringLiteral("*.json")}, QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
            QDir::Name);
        for (const QFileInfo& file : found)
            if (file.fileName() != name_) files << file.absoluteFilePath();
    }
    return files;
}

std::optional<std::vector<UnsavedChangesFile::Change>> UnsavedChangesFile::read(const QString& file,
                                                                               QString* error) {
    const std::optional<QByteArray> bytes = platform::readOwnEntry(file, kLargestNotesJsonBytes, error);
    if (!bytes) return std::nullopt;
    std::optional<std::vector<CodableNote>> notes = decodeNotesJson(*bytes, error);
    if (!notes) return std::nullopt;
    // Read a second time for the marks only: the notes themselves come from
    // the exchange reader, with every check it makes.
    const QJsonArray records = QJsonDocument::fromJson(*bytes).array();
    std::vector<Change> changes;
    changes.reserve(notes->size());
    for (size_t i = 0; i < notes->size(); ++i)
        changes.push_back({std::move((*notes)[i]), records.at(qsizetype(i)).toObject().value("stored").toBool()});
    return changes;
}
