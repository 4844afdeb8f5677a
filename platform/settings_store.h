#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

// A key-value settings store. A built-in default belongs to an absent key
// only: readers ask hasKey first, so a stored false or 0 stays what it is.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // False when the backing file exists but cannot be read or parsed. Such a
    // store reads as empty and refuses writes, so the file is never replaced.
    virtual bool isOpen() const = 0;
    // True when the store returns any value for the key, whatever its type.
    virtual bool hasKey(const QString& key) const = 0;
    // The stored value as it is; an invalid QVariant when the key is absent.
    virtual QVariant object(const QString& key) const = 0;
    virtual void setObject(const QString& key, const QVariant& value) = 0;
    virtual void removeObject(const QString& key) = 0;
    // Where the values live, for messages.
    virtual QString location() const = 0;
    // The same as setObject, for a write the calling (window) thread must
    // not wait for: where the store flushes a file, that happens on a
    // thread of its own, writes ending in the order they were handed over.
    // Reads see the value at once. `done` runs on the calling thread once
    // the write ended, told whether it holds the value, after a failure was
    // reported. Here: written at once.
    virtual void setObjectSoon(const QString& key, const QVariant& value, std::function<void(bool written)> done);
    // Whether a write handed over to setObjectSoon has not been told yet.
    virtual bool writesUnderWay() const { return false; }
    // Waits for the writes handed over, and tells how they ended.
    virtual void finishWrites() {}

    // Typed getters with the store's own conversions. A value of the wrong
    // type reads as absent and is not logged: settings readers report
    // nothing, and the reader's default applies.
    // A Boolean; a number: non-zero; a text: "true"/"yes"/"false"/"no" or an
    // integer. Anything else (a misspelt word, data, a rectangle) or absent:
    // nothing.
    std::optional<bool> boolValueForKey(const QString& key) const;
    // The same with false for nothing.
    bool boolForKey(const QString& key) const;
    // Absent or not an integer: nothing.
    std::optional<qint64> integerForKey(const QString& key) const;
    // Absent or not a text (data is not a text): nothing.
    std::optional<QString> stringForKey(const QString& key) const;
    // Absent or not data (a text is not data): nothing.
    std::optional<QByteArray> dataForKey(const QString& key) const;

    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void setData(const QString& key, const QByteArray& value) { setObject(key, value); }
    void setDataSoon(const QString& key, const QByteArray& value, std::function<void(bool written)> done) {
        setObjectSoon(key, value, std::move(done));
    }
};

// An INI file read and written through QSettings. Several processes may use
// the same file: every read sees the file as it is on disk at that moment,
// and a write merges into what another process wrote meanwhile. A write
// replaces the file whole or not at all; a failed one is reported through
// reportWrite (platform/whole_file.h), on the thread that uses the store.
class IniUserDefaults final : public UserDefaults {
public:
    explicit IniUserDefaults(const QString& filePath);
    // Writes what was handed over first.
    ~IniUserDefaults() override;
    bool isOpen() const override;
    bool hasKey(const QString& key) const override;
    QVariant object(const QString& key) const override;
    // Written once the writes handed over before have ended.
    void setObject(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    QString location() const override;
    void setObjectSoon(const QString& key, const QVariant& value, std::function<void(bool written)> done) override;
    bool writesUnderWay() const override;
    void finishWrites() override;

private:
    void change(const QString& key, const std::function<void(QSettings&)>& edit);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The main application's own store: $XDG_CONFIG_HOME/marlowfen/Quillarium.conf.
QString standardUserDefaultsPath();
std::unique_ptr<UserDefaults> openStandardUserDefaults();

// Writes "WARNING: <text>" to the system log the first time a text comes up
// in this process; settings are read often and one line is enough.
void warnOnce(const QString& text);

}  // namespace platform
