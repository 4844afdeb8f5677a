#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

struct sqlite3;

// The first two lines of a body as the note list shows them: split at
// "\r\n", "\r" and "\n", the spaces common to the leading run of every line
// removed (removeCommonIndent), each line cut to kBodyLineLimit characters.
// Reads the body only as far as it must: the common run is known to be empty
// at the first line that does not start with a space.
struct BodyLines {
    QString first;
    std::optional<QString> second;  // absent for a one-line body
    bool operator==(const BodyLines&) const = default;
};

inline constexpr int kBodyLineLimit = 1000;

BodyLines bodyLines(QStringView body);
BodyLines bodyLinesOfUtf8(const char* data, qsizetype size);

// The lines packed into one text, the first ending at the first line feed.
QByteArray packBodyLines(const char* data, qsizetype size);
BodyLines unpackBodyLines(const QString& packed);

// Registers quill_body_lines(body): packBodyLines of the body, NULL for NULL.
bool registerBodyLinesFunction(sqlite3* db);
