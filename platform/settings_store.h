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
};

// An INI file read and written through QSettings. Several processes may use
// the same file: every read sees the file as it is on disk at that moment,
// and a write merges into what another process wrote meanwhile. A write
// replaces the file whole or not at all; a failed one is reported through
// reportWrite (platform/whole_file.h).
class IniUserDefaults final : public UserDefaults {
public:
    explicit IniUserDefaults(const QString& filePath);
    ~IniUserDefaults() override;
    bool isOpen() const override;
    bool hasKey(const QString& key) const override;
    QVariant object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    QString location() const override;

private:
    void change(const std::function<void(QSettings&)>& edit);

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
