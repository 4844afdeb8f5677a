/*
 * Switches login items on and off by writing or unlinking .desktop files in the user's autostart
 * directory, and lists the entries there as jobs. Enabling looks up the bundle by identifier
 * inside the main bundle and builds the entry from its executable; disabling needs only the
 * identifier. Nothing but the main bundle path is remembered, so each call reads the disk afresh.
 */
#include "platform/login_items.h"

#include "platform/bundle.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cerrno>
#include <unistd.h>

namespace platform {
namespace {

// The bundle in Contents/Library/LoginItems whose CFBundleIdentifier is
// bundleIdentifier; empty when there is none.
QString loginItemBundle(const QString& mainBundlePath, const QString& bundleIdentifier) {
    const QDir dir(mainBundlePath + QStringLiteral("/Contents/Library/LoginItems"));
    // Sorted by name, so that of two bundles with the same identifier the same one is chosen each
    // time.
    for (const QString& name : dir.entryList({QStringLiteral("*.app")}, QDir::Dirs, QDir::Name)) {
        const QString bundle = dir.filePath(name);
        if (infoPlistString(bundle.toStdString(), "CFBundleIdentifier") == bundleIdentifier.toStdString()) {
            return bundle;
        }
    }
    return {};
}

// Hidden=true in the [Desktop Entry] group switches an entry off.
bool entryIsHidden(const QString& path) {
    QFile file(path);
    // An entry that cannot be opened counts as not hidden and stays in the job list.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header clears this again, so a Hidden key in a later group has no
            // effect.
            inMainGroup = line == u"[Desktop Entry]";
        } else if (inMainGroup && line.section(QLatin1Char('='), 0, 0).trimmed() == u"Hidden") {
            // The first Hidden key of the group decides. Both sides are trimmed, so "Hidden =
            // true" counts, but the comparison is case-sensitive.
            return line.section(QLatin1Char('='), 1).trimmed() == u"true";
        }
    }
    return false;
}

}  // namespace

QString autostartDirectory() { return QString::fromStdString(xdgConfigHome()) + QStringLiteral("/autostart"); }

// The two passes must run in this order, because the second doubles the backslashes the first one
// adds: a$b becomes a\$b and then "a\\$b", and a single backslash in the path ends up as four.
QString desktopEntryExecValue(const QString& program) {
    // Inside a quoted argument ", `, $ and \ take a backslash; % is doubled
    // as a field code; then the string value itself escapes \ and controls.
    QString argument;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') argument += QLatin1Char('\\');
        if (c == u'%') argument += QLatin1Char('%');
        argument += c;
    }
    QString value;
    for (const QChar c : QLatin1Char('"') + argument + QLatin1Char('"')) {
        if (c == u'\\') value += QStringLiteral("\\\\");
        else if (c == u'\n') value += QStringLiteral("\\n");
        else if (c == u'\t') value += QStringLiteral("\\t");
        else if (c == u'\r') value += QStringLiteral("\\r");
        else value += c;
    }
    return value;
}

XdgAutostartLoginItems::XdgAutostartLoginItems(QString mainBundlePath) : mainBundlePath_(std::move(mainBundlePath)) {}

bool XdgAutostartLoginItems::setLoginItemEnabled(const QString& bundleIdentifier, bool enabled) {
    const QString entryPath = autostartDirectory() + QLatin1Char('/') + bundleIdentifier + QStringLiteral(".desktop");
    if (!enabled) {
        // A missing file is success: the login item is already off.
        if (::unlink(QFile::encodeName(entryPath).constData()) != 0 && errno != ENOENT) {
            reportWrite(entryPath, {false, WriteFault::Other,
                                    QStringLiteral("Could not remove \"%1\": %2").arg(entryPath, describeWriteErrno(errno))});
            return false;
        }
        reportWrite(entryPath, {true, WriteFault::None, {}});
        return true;
    }

    const QString bundle = loginItemBundle(mainBundlePath_, bundleIdentifier);
    // Without a matching bundle there is nothing to run, so no entry is written and no outcome
    // reported.
    if (bundle.isEmpty()) return false;
    WriteOutcome outcome;
    // The autostart directory may not exist yet, and the entry cannot be written before it does.
    if (!makePath(autostartDirectory().toStdString())) {
        outcome = {false, WriteFault::Other,
                   QStringLiteral("Could not write \"%1\": %2").arg(entryPath, describeWriteErrno(errno))};
    } else {
        // Only the last suffix is dropped: "My.Helper.app" gives "My.Helper".
        const QString name = QFileInfo(bundle).completeBaseName();
        const QString exec = desktopEntryExecValue(QFileInfo(bundleExecutablePath(bundle)).absoluteFilePath());
        // Both values go in through one arg() call. With chained calls, a "%2" inside the bundle's
        // name would be taken for the second placeholder.
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=%1\n"
                                             "Exec=%2\n"
                                             "NoDisplay=true\n"
                                             "X-GNOME-Autostart-enabled=true\n")
                                  .arg(name, exec);
        outcome = writeWholeFile(entryPath, entry.toUtf8());
    }
    reportWrite(entryPath, outcome);
    return outcome.ok;
}

QVariant XdgAutostartLoginItems::userLaunchJobs() {
    const QDir dir(autostartDirectory());
    QVariantList jobs;
    // No directory means no jobs: the result is a valid, empty list, distinct from the invalid
    // QVariant that stands for a failure.
    if (!dir.exists()) return jobs;
    for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        if (entryIsHidden(dir.filePath(name))) continue;
        // sizeof counts the terminating null, hence the - 1: eight characters are cut, and
        // "a.b.desktop" is labelled "a.b".
        jobs << QVariantMap{{QStringLiteral("Label"), name.chopped(int(sizeof(".desktop") - 1))}};
    }
    return jobs;
}

}  // namespace platform
