#include "platform/settings_store.h"

#include "platform/log.h"
#include "platform/paths.h"

#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <map>
#include <set>
#include <sys/stat.h>

namespace platform {

void warnOnce(const QString& text) {
    // Main thread only, like every settings access.
    static std::set<QString> said;
    if (said.insert(text).second) systemLog("WARNING: " + text.toStdString());
}

std::optional<bool> UserDefaults::boolValueForKey(const QString& key) const {
    const QVariant value = object(key);
    if (!value.isValid()) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::Bool: return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double: return value.toDouble() != 0.0;
        case QMetaType::QString: {
            // INI files keep every value as text; "true" and "false" are what
            // a stored Boolean reads back as.
            const QString text = value.toString().trimmed().toLower();
            if (text == u"true" || text == u"yes") return true;
            if (text == u"false" || text == u"no") return false;
            bool isNumber = false;
            const qint64 number = text.toLongLong(&isNumber);
            if (isNumber) return number != 0;
            break;
        }
        default: break;
    }
    return std::nullopt;
}

bool UserDefaults::boolForKey(const QString& key) const { return boolValueForKey(key).value_or(false); }

std::optional<qint64> UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = object(key);
    if (!value.isValid()) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return value.toLongLong();
        case QMetaType::QString: {
            bool isNumber = false;
            const qint64 number = value.toString().trimmed().toLongLong(&isNumber);
            if (isNumber) return number;
            break;
        }
        default: break;
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = object(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::QString) return value.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = object(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    return std::nullopt;
}

struct IniUserDefaults::Impl {
    explicit Impl(const QString& path) : path(path), settings(path, QSettings::IniFormat) {}
    QString path;
    QSettings settings;
    bool open = true;
};

namespace {

// Identifies one version of a file on disk.
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileStamp{info.st_ino, info.st_size, info.st_mtim};
}

// QSettings keeps a parsed file per path for the whole process and reports
// a parse failure only to the object that read the file first; later
// objects would see the half-parsed keys as good ones. So the versions of
// files found corrupt are remembered here. Main thread only.
std::map<QString, FileStamp>& corruptFiles() {
    static std::map<QString, FileStamp> files;
    return files;
}

}  // namespace

IniUserDefaults::IniUserDefaults(const QString& filePath) : impl_(std::make_unique<Impl>(filePath)) {
    // Another program may have written the file since this process last
    // read it; sync() reads it again when it changed.
    impl_->settings.sync();
    const std::optional<FileStamp> stamp = stampOf(filePath);
    auto known = corruptFiles().find(filePath);
    const bool knownCorrupt = known != corruptFiles().end() && stamp && known->second == *stamp;
    if (impl_->settings.status() != QSettings::NoError || knownCorrupt) {
        impl_->open = false;
        if (stamp) corruptFiles()[filePath] = *stamp;
        warnOnce(QStringLiteral("settings file %1 cannot be read; the built-in defaults apply and "
                                "it is left as it is")
                     .arg(filePath));
    } else if (known != corruptFiles().end()) {
        corruptFiles().erase(known);
    }
}

IniUserDefaults::~IniUserDefaults() = default;

bool IniUserDefaults::isOpen() const { return impl_->open; }

bool IniUserDefaults::hasKey(const QString& key) const {
    return impl_->open && impl_->settings.contains(key);
}

QVariant IniUserDefaults::object(const QString& key) const {
    if (!impl_->open) return {};
    return impl_->settings.value(key);
}

void IniUserDefaults::setObject(const QString& key, const QVariant& value) {
    change([&](QSettings& settings) { settings.setValue(key, value); });
}

void IniUserDefaults::removeObject(const QString& key) {
    change([&](QSettings& settings) { settings.remove(key); });
}

namespace {

WriteOutcome failedWrite(const QString& path, const QString& why) {
    return {false, WriteFault::Other, QStringLiteral("Could not write \"%1\": %2").arg(path, why)};
}

// Two readings of one value agree: the same value, or the same text where
// the file has turned a Boolean or a number into its text.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.typeId() == b.typeId()) return a == b;
    return a.canConvert<QString>() && b.canConvert<QString>() && a.toString() == b.toString();
}

}  // namespace

// QSettings renames a short or empty file over the old one when the disk
// fills up during its write, and reports success. So the values and the
// change are written to a copy in a private folder, the copy is read back
// to see that it holds every value, and only then does it replace the file
// whole.
void IniUserDefaults::change(const std::function<void(QSettings&)>& edit) {
    if (!impl_->open) return;
    const QString& path = impl_->path;
    if (!makePath(QFileInfo(path).absolutePath().toStdString())) {
        reportWrite(path, failedWrite(path, describeWriteErrno(errno)));
        return;
    }
    // The lock QSettings takes for its own writes, so no other program's
    // write falls between the read and the replacement. A lock that cannot
    // be made at all (full or read-only disk) is no reason to stop: the
    // write below fails then and says why.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10'000) && lock.error() == QLockFile::LockFailedError) {
        reportWrite(path, failedWrite(path, QStringLiteral("another program holds its lock")));
        return;
    }
    const WriteOutcome outcome = [&]() -> WriteOutcome {
        const WriteOutcome noRoom =
            failedWrite(path, QStringLiteral("no room for a working copy in %1").arg(QDir::tempPath()));
        // The file as it is now, under the lock.
        impl_->settings.sync();
        if (impl_->settings.status() != QSettings::NoError)
            return failedWrite(path, QStringLiteral("it cannot be read back"));
        // In memory where the system offers it: QSettings flushes its copy
        // to disk, which on a busy disk costs more than the real write.
        auto scratch = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quillarium-settings-XXXXXX"));
        if (!scratch->isValid()) scratch = std::make_unique<QTemporaryDir>();
        if (!scratch->isValid()) return noRoom;
        const QString copyPath = scratch->filePath(QStringLiteral("copy.conf"));
        std::map<QString, QVariant> expected;
        {
            QSettings copy(copyPath, QSettings::IniFormat);
            for (const QString& key : impl_->settings.allKeys()) copy.setValue(key, impl_->settings.value(key));
            edit(copy);
            copy.sync();
            if (copy.status() != QSettings::NoError) return noRoom;
            for (const QString& key : copy.allKeys()) expected[key] = copy.value(key);
        }
        QFile written(copyPath);
        if (!written.open(QIODevice::ReadOnly)) return noRoom;
        const QByteArray bytes = written.readAll();
        written.close();
        // Read back under another name: QSettings keeps what it parsed per name.
        const QString checkPath = scratch->filePath(QStringLiteral("check.conf"));
        if (!QFile::rename(copyPath, checkPath)) return noRoom;
        QSettings check(checkPath, QSettings::IniFormat);
        const QStringList keys = check.allKeys();
        bool whole = check.status() == QSettings::NoError && size_t(keys.size()) == expected.size();
        for (const QString& key : keys) {
            const auto found = expected.find(key);
            whole = whole && found != expected.end() && sameValue(found->second, check.value(key));
        }
        return whole ? writeWholeFile(path, bytes) : noRoom;
    }();
    reportWrite(path, outcome);
    // Read the file as it now is, changed or not.
    impl_->settings.sync();
}

QString IniUserDefaults::location() const { return impl_->path; }

QString standardUserDefaultsPath() {
    return QString::fromStdString(xdgConfigHome()) + QStringLiteral("/marlowfen/Quillarium.conf");
}

std::unique_ptr<UserDefaults> openStandardUserDefaults() {
    return std::make_unique<IniUserDefaults>(standardUserDefaultsPath());
}

}  // namespace platform
