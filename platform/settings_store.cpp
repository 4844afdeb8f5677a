#include "platform/settings_store.h"

#include "platform/log.h"
#include "platform/paths.h"

#include <QFile>
#include <QSettings>
#include <map>
#include <set>
#include <sys/stat.h>

namespace platform {

void warnOnce(const QString& text) {
    // Main thread only, like every settings access.
    static std::set<QString> said;
    if (said.insert(text).second) systemLog("WARNING: " + text.toStdString());
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = object(key);
    if (!value.isValid()) return false;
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
    return false;
}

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
    if (!impl_->open) return;
    impl_->settings.setValue(key, value);
    impl_->settings.sync();
    if (impl_->settings.status() != QSettings::NoError) {
        warnOnce(QStringLiteral("settings file %1 cannot be written").arg(impl_->path));
    }
}

void IniUserDefaults::removeObject(const QString& key) {
    if (!impl_->open) return;
    impl_->settings.remove(key);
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
