#include "store/store_copy_record.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "store/kept_aside_file.h"
#include "store/log_backfill.h"
#include "store/store_file_identity.h"
#include "store/store_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace store_detail {
namespace {

// A record's "state": its copy became whole, or is needed no more.
const QString kWhole = QStringLiteral("whole");
const QString kNotNeeded = QStringLiteral("not needed");

std::string recordsFolder() {
    return platform::xdgStateHome() + "/" + platform::kApplicationGroup + "/Kept copies";
}

// The records a StoreCopyRecord of this process holds, by file name: their
// writer is this process, which runs, so a listing here never takes them
// for left by a run that ended. Another thread may be writing one while a
// start's merge lists them.
std::mutex heldMutex;
std::set<std::string>& heldRecords() {
    // Never destroyed: a record may be let go of as the process exits.
    static auto* held = new std::set<std::string>;
    return *held;
}

std::string recordName(const std::string& file) { return file.substr(file.rfind('/') + 1); }

void hold(const std::string& file) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    heldRecords().insert(recordName(file));
}

void letGoOf(const std::string& file) {
    if (file.empty()) return;
    const std::lock_guard<std::mutex> lock(heldMutex);
    heldRecords().erase(recordName(file));
}

bool exists(const std::string& path) {
    struct stat file {};
    return ::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
}

void forEachRecordOf(const std::string& storePath,
                     const std::function<void(const QFileInfo&, const QJsonObject&)>& each) {
    const QDir folder(QString::fromStdString(recordsFolder()));
    for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record.value("store").toString().toStdString() == storePath) each(entry, record);
    }
}

}  // namespace

std::string processStart(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    // The name in parentheses may hold spaces: the fields count from its end.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return {};
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22) return field;
    return {};
}

void syncFolderOf(const std::string& path) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

StoreCopyRecord StoreCopyRecord::begin(const std::string& storePath, const std::string& folder) {
    StoreCopyRecord record;
    record.store_ = storePath;
    const std::string& tag = record.tag_ = std::to_string(::getpid()) + "-" +
                            QString::number(QRandomGenerator::system()->generate64(), 16).toStdString();
    record.cut_ = folder + "/." + storePath.substr(storePath.rfind('/') + 1) + ".copying-" + tag;
    record.file_ = recordsFolder() + "/" + tag + ".json";
    // Held before its first byte: a listing meanwhile must not find it
    // unheld.
    hold(record.file_);
    if (!QDir().mkpath(QString::fromStdString(recordsFolder())) || !record.write({})) {
        letGoOf(record.file_);
        record.file_.clear();
    }
    return record;
}

StoreCopyRecord::StoreCopyRecord(StoreCopyRecord&& other) noexcept { *this = std::move(other); }

StoreCopyRecord& StoreCopyRecord::operator=(StoreCopyRecord&& other) noexcept {
    if (this == &other) return *this;
    // A record held here before is left as the destructor leaves it.
    letGoOf(file_);
    file_ = std::exchange(other.file_, {});
    store_ = std::move(other.store_);
    cut_ = std::exchange(other.cut_, {});
    whole_ = std::exchange(other.whole_, {});
    tag_ = std::move(other.tag_);
    logOf_ = std::move(other.logOf_);
    logAllInItsFile_ = other.logAllInItsFile_;
    notNeeded_ = other.notNeeded_;
    return *this;
}

// A record left behind is the next start's to finish: dropped only by
// finish(). Once no object holds it, a listing in this process takes it
// for left as well.
StoreCopyRecord::~StoreCopyRecord() { letGoOf(file_); }

bool StoreCopyRecord::write(const std::vector<std::string>& wholeNames,
                            const std::vector<std::string>& keptAsideNames) {
    if (file_.empty()) return true;
    QJsonArray names, keptAside;
    for (const std::string& name : wholeNames) names.append(QString::fromStdString(name));
    for (const std::string& name : keptAsideNames) keptAside.append(QString::fromStdString(name));
    QJsonObject record{{"store", QString::fromStdString(store_)},
                       {"pid", static_cast<qint64>(::getpid())},
                       {"started", QString::fromStdString(processStart(::getpid()))},
                       {"cut", QString::fromStdString(cut_)},
                       {"whole", names}};
    if (!keptAside.isEmpty()) record.insert("kept_aside", keptAside);
    if (!logOf_.empty()) record.insert("log_of", QString::fromStdString(logOf_));
    if (logAllInItsFile_) record.insert("log_all_in_its_file", true);
    // What a start makes of a record whose copy it does not find.
    if (notNeeded_) {
        record.insert("state", kNotNeeded);
    } else if (!whole_.empty()) {
        record.insert("state", kWhole);
        // Found at the store's path later, it is the store (linked in,
        // or moved there by a person), not a copy someone removed.
        record.insert("file", QString::fromStdString(FileId::of(whole_).text()));
    }
    const platform::WriteOutcome written =
        platform::writeWholeFile(QString::fromStdString(file_), QJsonDocument(record).toJson());
    return written.ok;
}

std::optional<std::string> StoreCopyRecord::becameWhole(const std::vector<std::string>& names) {
    if (!write(names)) {
        errno = EIO;
        return std::nullopt;
    }
    for (const std::string& name : names) {
        if (::renameat2(AT_FDCWD, cut_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        syncFolderOf(name);
        whole_ = name;
        write({whole_});
        if (file_.empty())
            platform::logWarning("A copy of the note store was made as " + name +
                                 " without a record in the state folder: no start finds it by itself.");
        return name;
    }
    errno = EEXIST;
    return std::nullopt;
}

std::optional<std::string> StoreCopyRecord::moveAside(const std::string& base, const std::string& why,
                                                      bool forNextStart) {
    // The names a free one is chosen from are listed first: a kill between
    // the rename and a record written after it would lose the copy, or
    // merge one kept aside as not to be merged.
    const std::vector<std::string> free = freeNames(base, why, 10);
    std::vector<std::string> names{whole_};
    if (forNextStart) names.insert(names.end(), free.begin(), free.end());
    if (!write(names, forNextStart ? std::vector<std::string>{} : free)) {
        errno = EIO;
        return std::nullopt;
    }
    const std::optional<std::string> moved = moveUnderFirstFree(whole_, free);
    if (!moved) return std::nullopt;
    syncFolderOf(*moved);
    whole_ = *moved;
    if (forNextStart) write({whole_});
    return moved;
}

std::optional<std::string> StoreCopyRecord::keepLogAside(const std::string& storePath, const std::string& at,
                                                         const std::string& log, const std::string& of) {
    StoreCopyRecord record = begin(storePath, folderOf(at));
    record.logOf_ = of;
    record.logAllInItsFile_ = logHoldsSavesBeyondItsFile(log, at + "-shm") == false;
    // Only the names it may take are listed: the log's own name at the path
    // is another file's the moment it moved.
    // A record that cannot be written leaves the log moved all the same:
    // at the path it would be read with another file.
    const std::vector<std::string> names = freeNames(at, "log of a removed store", 10);
    record.write(names);
    const std::optional<std::string> moved = moveUnderFirstFree(log, names);
    if (!moved) {
        const int cause = errno;
        record.finish();
        errno = cause;
        return std::nullopt;
    }
    syncFolderOf(*moved);
    record.whole_ = *moved;
    record.write({*moved});
    return moved;
}

void StoreCopyRecord::markNotNeeded() {
    if (notNeeded_) return;
    notNeeded_ = true;
    write(whole_.empty() ? std::vector<std::string>{} : std::vector<std::string>{whole_});
}

void StoreCopyRecord::finish() {
    if (file_.empty()) return;
    {
        // Gone and let go of at once: a listing finds it held or not at all.
        const std::lock_guard<std::mutex> lock(heldMutex);
        ::unlink(file_.c_str());
        heldRecords().erase(recordName(file_));
    }
    file_.clear();
}

std::vector<RecordedCopy> recordedCopies(const std::string& storePath) {
    std::vector<std::pair<QDateTime, RecordedCopy>> found;
    // Held through the listing: a record another thread finishes meanwhile
    // is found held or gone, never read before and judged after.
    const std::lock_guard<std::mutex> lock(heldMutex);
    forEachRecordOf(storePath, [&](const QFileInfo& entry, const QJsonObject& record) {
        // A run still writing it (another window, killed only later, or a
        // thread of this process) is left to finish; this process's own that
        // nothing here holds any more are done with.
        // A log kept aside is whole once it has its name (the helper, which
        // runs on, keeps one as well).
        if (heldRecords().contains(entry.fileName().toStdString())) return;
        const auto pid = static_cast<pid_t>(record.value("pid").toInteger());
        const bool writerRuns = pid != ::getpid() && pid > 0 && !processStart(pid).empty() &&
                                processStart(pid) == record.value("started").toString().toStdString();
        if (!record.contains("log_of") && writerRuns) return;
        RecordedCopy copy;
        copy.record = entry.filePath().toStdString();
        for (const QJsonValue name : record.value("whole").toArray())
            if (copy.whole.empty() && exists(name.toString().toStdString())) copy.whole = name.toString().toStdString();
        const std::string cut = record.value("cut").toString().toStdString();
        if (copy.whole.empty() && exists(cut)) copy.cut = cut;
        for (const QJsonValue name : record.value("kept_aside").toArray())
            if (copy.whole.empty() && copy.cut.empty() && copy.keptAside.empty() &&
                exists(name.toString().toStdString()))
                copy.keptAside = name.toString().toStdString();
        const QJsonArray names = record.value("whole").toArray();
        if (copy.whole.empty() && copy.cut.empty() && copy.keptAside.empty() &&
            record.value("state").toString() == kWhole && !names.isEmpty() &&
            record.value("file").toString().toStdString() != FileId::of(storePath).text())
            copy.missing = names.first().toString().toStdString();
        copy.logOf = record.value("log_of").toString().toStdString();
        // A log its writer has not moved to its name yet: the record is
        // the writer's until it ends, never dropped as one whose log went.
        if (!copy.logOf.empty() && copy.whole.empty() && writerRuns) return;
        copy.logAllInItsFile = record.value("log_all_in_its_file").toBool();
        found.push_back({entry.lastModified(), std::move(copy)});
    });
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RecordedCopy> copies;
    for (auto& [time, copy] : found) copies.push_back(std::move(copy));
    return copies;
}

std::vector<std::string> namesRecordedFor(const std::string& storePath) {
    std::vector<std::string> names;
    forEachRecordOf(storePath, [&](const QFileInfo&, const QJsonObject& record) {
        for (const char* list : {"whole", "kept_aside"})
            for (const QJsonValue name : record.value(list).toArray()) names.push_back(name.toString().toStdString());
        names.push_back(record.value("cut").toString().toStdString());
    });
    return names;
}

void dropRecord(const RecordedCopy& copy) { ::unlink(copy.record.c_str()); }

void markNotNeeded(const RecordedCopy& copy) {
    QFile file(QString::fromStdString(copy.record));
    if (!file.open(QIODevice::ReadOnly)) return;
    QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    record.insert("state", kNotNeeded);
    platform::writeWholeFile(file.fileName(), QJsonDocument(record).toJson());
}

}  // namespace store_detail
