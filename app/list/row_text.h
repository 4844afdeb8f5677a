#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

struct Note;

// What a list row shows of a note.
struct RowLines {
    QString line1;
    QString line2;
    bool operator==(const RowLines&) const = default;
};

// The two text lines: the title and the first body line when the note has a
// title, else the first two body lines, with their common indentation
// removed. Bodies split at "\r\n", "\r" and "\n" alike.
RowLines rowLines(const Note& note);

// The language badge: none for plain text, else the name in upper case.
std::optional<QString> languageLabel(const std::optional<QString>& language);

// The creation date in the locale's short form; "" when absent.
QString rowDateText(const std::optional<double>& createdAtMilliseconds);
