#include "platform/settings_store.h"

#include "platform/log.h"
#include "platform/paths.h"

#include "platform/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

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

namespace {

// What one version of a settings file holds.
struct Parsed {
    bool open = true;  // false: the file exists but cannot be read or parsed
    std::map<QString, QVariant> values;
};

// A private folder for copies that QSettings parses and writes; in memory
// where the system offers it, since a copy on a busy disk costs more than
// the real write.
std::unique_ptr<QTemporaryDir> scratchFolder() {
    auto scratch = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quillarium-settings-XXXXXX"));
    if (!scratch->isValid()) scratch = std::make_unique<QTemporaryDir>();
    if (!scratch->isValid()) return nullptr;
    return scratch;
}

// Parses a file by a name no QSettings object in this process has used:
// QSettings keeps what it parsed per name for the whole process and parses
// a name again only when the file's size or time (in milliseconds) changed,
// so a same-size rewrite by another program would read as the old values.
Parsed parseAt(const QString& fileName) {
    QSettings settings(fileName, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return {false, {}};
    Parsed parsed;
    for (const QString& key : settings.allKeys()) parsed.values[key] = settings.value(key);
    return parsed;
}

std::optional<Parsed> parseBytes(const QByteArray& bytes) {
    const std::unique_ptr<QTemporaryDir> scratch = scratchFolder();
    if (!scratch) return std::nullopt;
    const QString copyPath = scratch->filePath(QStringLiteral("read.conf"));
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush()) return std::nullopt;
    copy.close();
    return parseAt(copyPath);
}

// The bytes last parsed per file, and what they held: the same bytes parse
// to the same values, so a read costs one read of the file.
struct ParsedFile {
    QByteArray bytes;
    Parsed parsed;
};
std::mutex parsedFilesLock;
std::map<QString, ParsedFile>& parsedFiles() {
    static std::map<QString, ParsedFile> files;
    return files;
}

// The file as it is on disk now. An absent file holds nothing and may be
// written; one that cannot be read or parsed is not open.
Parsed readSettingsFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {false, {}};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {false, {}};
    {
        const std::lock_guard<std::mutex> guard(parsedFilesLock);
        const auto known = parsedFiles().find(path);
        if (known != parsedFiles().end() && known->second.bytes == bytes) return known->second.parsed;
    }
    const std::optional<Parsed> parsed = parseBytes(bytes);
    // No room for the copy: the file cannot be read now, and nothing is kept.
    if (!parsed) return {false, {}};
    const std::lock_guard<std::mutex> guard(parsedFilesLock);
    parsedFiles()[path] = {bytes, *parsed};
    return *parsed;
}

void rememberWritten(const QString& path, const QByteArray& bytes, const Parsed& parsed) {
    const std::lock_guard<std::mutex> guard(parsedFilesLock);
    parsedFiles()[path] = {bytes, parsed};
}

}  // namespace

struct IniUserDefaults::Impl {
    explicit Impl(const QString& path) : path(path) { writer.setMaxThreadCount(1); }
    QString path;
    // One thread: writes handed over end in the order they were handed.
    QThreadPool writer;
    // Lives on the handing thread: how each write ended comes back there.
    QObject answers;
    // Values handed over and not yet told written, by key, with the number
    // of the last write of each.
    std::map<QString, std::pair<QVariant, int>> handed;
    int handedCount = 0;
    int toldCount = 0;

    Parsed read() const {
        Parsed parsed = readSettingsFile(path);
        if (!parsed.open)
            warnOnce(QStringLiteral("settings file %1 cannot be read; the built-in defaults apply and "
                                    "it is left as it is")
                         .arg(path));
        return parsed;
    }
};

void UserDefaults::setObjectSoon(const QString& key, const QVariant& value, std::function<void(bool)> done) {
    setObject(key, value);
    if (done) done(object(key) == value);
}

IniUserDefaults::IniUserDefaults(const QString& filePath) : impl_(std::make_unique<Impl>(filePath)) {
    // Says at once when the file cannot be read.
    impl_->read();
}

IniUserDefaults::~IniUserDefaults() { finishWrites(); }

bool IniUserDefaults::isOpen() const { return impl_->read().open; }

bool IniUserDefaults::hasKey(const QString& key) const {
    return impl_->handed.count(key) != 0 || impl_->read().values.count(key) != 0;
}

QVariant IniUserDefaults::object(const QString& key) const {
    if (const auto handed = impl_->handed.find(key); handed != impl_->handed.end()) return handed->second.first;
    const Parsed parsed = impl_->read();
    const auto found = parsed.values.find(key);
    return found == parsed.values.end() ? QVariant() : found->second;
}

void IniUserDefaults::setObject(const QString& key, const QVariant& value) {
    change(key, [&](QSettings& settings) { settings.setValue(key, value); });
}

void IniUserDefaults::removeObject(const QString& key) {
    change(key, [&](QSettings& settings) { settings.remove(key); });
}

bool IniUserDefaults::writesUnderWay() const { return impl_->toldCount != impl_->handedCount; }

void IniUserDefaults::finishWrites() {
    impl_->writer.waitForDone();
    QCoreApplication::sendPostedEvents(&impl_->answers, QEvent::MetaCall);
}

namespace {

WriteOutcome writeChange(const QString& path, const std::function<void(QSettings&)>& edit);

}  // namespace

void IniUserDefaults::setObjectSoon(const QString& key, const QVariant& value, std::function<void(bool)> done) {
    // Refused as setObject refuses it: the file is never replaced.
    if (!impl_->read().open) {
        if (done) done(false);
        return;
    }
    Impl& impl = *impl_;
    const int number = ++impl.handedCount;
    impl.handed[key] = {value, number};
    impl.writer.start([&impl, path = impl.path, key, value, number, done = std::move(done)] {
        const WriteOutcome outcome = writeChange(path, [&](QSettings& settings) { settings.setValue(key, value); });
        // The pool ends before the object answering goes (finishWrites).
        QMetaObject::invokeMethod(
            &impl.answers,
            [&impl, path, key, number, outcome, done] {
                ++impl.toldCount;
                if (const auto handed = impl.handed.find(key);
                    handed != impl.handed.end() && handed->second.second == number)
                    impl.handed.erase(handed);
                reportWrite(path, outcome);
                if (done) done(outcome.ok);
            },
            Qt::QueuedConnection);
    });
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

void IniUserDefaults::change(const QString& key, const std::function<void(QSettings&)>& edit) {
    if (!impl_->read().open) return;
    // Never under a value handed over before: written after it, and read
    // from the file from now on.
    impl_->writer.waitForDone();
    impl_->handed.erase(key);
    reportWrite(impl_->path, writeChange(impl_->path, edit));
}

namespace {

// The change written into the file at `path`, on any thread: nothing is
// reported here. QSettings renames a short or empty file over the old one
// when the disk fills up during its write, and reports success. So the
// values and the change are written to a copy in a private folder, the copy
// is read back to see that it holds every value, and only then does it
// replace the file whole.
WriteOutcome writeChange(const QString& path, const std::function<void(QSettings&)>& edit) {
    if (!makePath(QFileInfo(path).absolutePath().toStdString()))
        return failedWrite(path, describeWriteErrno(errno));
    // The lock QSettings takes for its own writes, so no other program's
    // write falls between the read and the replacement. A lock that cannot
    // be made at all (full or read-only disk) is no reason to stop: the
    // write below fails then and says why.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10'000) && lock.error() == QLockFile::LockFailedError)
        return failedWrite(path, QStringLiteral("another program holds its lock"));
    return [&]() -> WriteOutcome {
        const WriteOutcome noRoom =
            failedWrite(path, QStringLiteral("no room for a working copy in %1").arg(QDir::tempPath()));
        // The file as it is now, under the lock.
        const Parsed current = readSettingsFile(path);
        if (!current.open) return failedWrite(path, QStringLiteral("it cannot be read back"));
        const std::unique_ptr<QTemporaryDir> scratch = scratchFolder();
        if (!scratch) return noRoom;
        const QString copyPath = scratch->filePath(QStringLiteral("copy.conf"));
        std::map<QString, QVariant> expected;
        {
            QSettings copy(copyPath, QSettings::IniFormat);
            for (const auto& [key, value] : current.values) copy.setValue(key, value);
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
        const Parsed check = parseAt(checkPath);
        bool whole = check.open && check.values.size() == expected.size();
        for (const auto& [key, value] : check.values) {
            const auto found = expected.find(key);
            whole = whole && found != expected.end() && sameValue(found->second, value);
        }
        if (!whole) return noRoom;
        const WriteOutcome result = writeWholeFile(path, bytes);
        if (result.ok) rememberWritten(path, bytes, check);
        return result;
    }();
}

}  // namespace

QString IniUserDefaults::location() const { return impl_->path; }

QString standardUserDefaultsPath() {
    return QString::fromStdString(xdgConfigHome()) + QStringLiteral("/marlowfen/Quillarium.conf");
}

std::unique_ptr<UserDefaults> openStandardUserDefaults() {
    return std::make_unique<IniUserDefaults>(standardUserDefaultsPath());
}

}  // namespace platform
