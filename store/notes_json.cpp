/*
 * Turns notes into a compact JSON array and back, taking a whole array or none of it. Encoding
 * builds each note as a QJsonObject and joins the results by hand. Decoding runs the strict scan
 * and Qt's parser over the same bytes, picks the more telling message if either objects, and then
 * passes each array item to readNote. The readers share one error string: the first failure puts
 * the record number in it, and decodeNotesJson wraps that in a full sentence.
 */
#include "store/notes_json.h"

#include "store/notes_json_syntax.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace {

QString where(qsizetype number, const char* key) {
    return QStringLiteral("note %1, key \"%2\"").arg(number).arg(QLatin1String(key));
}

bool readString(const QJsonObject& object, qsizetype number, const char* key, QString* out,
                QString* error) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        *error = where(number, key) + QStringLiteral(": missing");
        return false;
    }
    if (!value.isString()) {
        *error = where(number, key) + QStringLiteral(": expected a string");
        return false;
    }
    *out = value.toString();
    return true;
}

// Both dates must be finite numbers, but only createdAt must also pass isShowableDate, so a
// modifiedAt far outside those years is accepted.
bool readDate(const QJsonObject& object, qsizetype number, const char* key, double* out,
              QString* error) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        *error = where(number, key) + QStringLiteral(": missing");
        return false;
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        *error = where(number, key) +
                 QStringLiteral(": expected a finite number of milliseconds since 1970");
        return false;
    }
    // The list shows the creation date; the modification date only orders.
    if (std::strcmp(key, "createdAt") == 0 && !isShowableDate(value.toDouble())) {
        // Beyond these the list would show a wrong year, or none.
        *error = QStringLiteral("note %1 (id \"%2\"), key \"%3\": %4 is not a date from the year 1 to 9999")
                     .arg(number)
                     .arg(object.value(QLatin1String("id")).toString(), QLatin1String(key),
                          QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        // The id comes from the file and may hold text such as "%4"; one arg call with all three
        // strings fills the places in a single pass, so that text is not taken for a place.
        return false;
    }
    *out = value.toDouble();
    return true;
}

// The first failure ends the chain of checks, so *error names that one. Fields read before it are
// already set: the note is usable only when this returns true.
bool readNote(const QJsonValue& value, qsizetype number, CodableNote* note, QString* error) {
    if (!value.isObject()) {
        *error = QStringLiteral("note %1: expected an object").arg(number);
        return false;
    }
    const QJsonObject object = value.toObject();
    if (!readString(object, number, "id", &note->id, error) ||
        !readDate(object, number, "createdAt", &note->createdAt, error) ||
        !readDate(object, number, "modifiedAt", &note->modifiedAt, error) ||
        !readString(object, number, "body", &note->body, error) ||
        !readString(object, number, "language", &note->language, error))
        return false;
    // Absent or null leaves note->title as it was, while "" sets an empty title.
    const QJsonValue title = object.value(QLatin1String("title"));
    if (title.isString()) {
        note->title = title.toString();
    } else if (!title.isUndefined() && !title.isNull()) {
        *error = where(number, "title") + QStringLiteral(": expected a string or null");
        return false;
    }
    return true;
}

}  // namespace

QByteArray encodeNoteJson(const CodableNote& note) {
    QJsonObject object{{QStringLiteral("id"), note.id},
                       {QStringLiteral("createdAt"), note.createdAt},
                       {QStringLiteral("modifiedAt"), note.modifiedAt},
                       {QStringLiteral("body"), note.body},
                       {QStringLiteral("language"), note.language}};
    if (note.title) object.insert(QStringLiteral("title"), *note.title);
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A "/" can only stand inside a string here, so this escapes it there.
    bytes.replace('/', "\\/");
    return bytes;
}

QByteArray encodeNotesJson(const std::vector<CodableNote>& notes) {
    QByteArray bytes("[");
    for (const CodableNote& note : notes) {
        // Anything past the opening "[" means a note has been written, so commas stand only
        // between notes; no notes give "[]".
        if (bytes.size() > 1) bytes += ',';
        bytes += encodeNoteJson(note);
    }
    return bytes + ']';
}

namespace {

QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null: return QStringLiteral("null");
        case QJsonValue::Bool: return QStringLiteral("a Boolean");
        case QJsonValue::Double: return QStringLiteral("a number");
        case QJsonValue::String: return QStringLiteral("a string");
        case QJsonValue::Object: return QStringLiteral("an object");
        default: return QStringLiteral("not a list");
    }
}

QString holdsNoList(const QJsonValue& topLevel) {
    return QStringLiteral("The file holds no list of notes: its top level is %1.").arg(kindOf(topLevel));
}

// QJsonDocument takes only an array or an object at the top level; any
// other JSON value parses as the single item of a list.
std::optional<QJsonValue> topLevelValue(const QByteArray& bytes) {
    // 42 becomes [42] and yields 42; 1,2 becomes [1,2], two items, and so counts as no single
    // value.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']');
    if (!wrapped.isArray() || wrapped.array().size() != 1) return std::nullopt;
    return wrapped.array().first();
}

}  // namespace

QString notesJsonTooLarge() { return QStringLiteral("The file is larger than 2 GB, more than a notes file can hold."); }

std::optional<std::vector<CodableNote>> decodeNotesJson(const QByteArray& bytes, QString* error) {
    QString ignored;
    // From here on *error can be written and read back without a null check.
    if (!error) error = &ignored;
    if (bytes.trimmed().isEmpty()) {
        *error = QStringLiteral("The file is empty.");
        return std::nullopt;
    }
    if (bytes.size() > kLargestNotesJsonBytes) {
        *error = notesJsonTooLarge();
        return std::nullopt;
    }
    const std::optional<JsonProblem> problem = strictJsonProblem(bytes);
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const std::optional<QJsonValue> value = topLevelValue(bytes);
        // The scan's finding is preferred when it lies before the byte Qt stopped at, or when the
        // file is one bare value, which Qt refuses only for standing at the top level. A file
        // holding just "\l" is thus told of the unknown escape at byte 1, not that its top level
        // is a string.
        if (problem && (problem->offset < parseError.offset || value)) {
            *error = QStringLiteral("The file is not valid JSON: %1.").arg(problem->description);
        } else if (value) {
            *error = holdsNoList(*value);
        } else {
            *error = QStringLiteral("The file is not valid JSON: %1 at byte %2.")
                         .arg(parseError.errorString())
                         .arg(parseError.offset);
        }
        return std::nullopt;
    }
    if (problem) {
        *error = QStringLiteral("The file is not valid JSON: %1.").arg(problem->description);
        return std::nullopt;
    }
    if (!document.isArray()) {
        *error = holdsNoList(document.object());
        return std::nullopt;
    }
    // Qt's reader drops a U+FEFF that opens a string; escaped, it stays.
    static const QByteArray kFeff("\xEF\xBB\xBF");
    // By now a raw U+FEFF can stand only inside a string, and not after a backslash: the scan
    // refused those cases and Qt the rest. Replacing the bytes everywhere therefore leaves the
    // structure as it was.
    if (bytes.contains(kFeff)) document = QJsonDocument::fromJson(QByteArray(bytes).replace(kFeff, "\\ufeff"));
    const QJsonArray array = document.array();
    std::vector<CodableNote> notes(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Told to a person, who counts records from 1.
        if (!readNote(array.at(i), i + 1, &notes[static_cast<size_t>(i)], error)) {
            *error = QStringLiteral("The file holds an invalid note: ") + *error + QLatin1Char('.');
            // The notes read so far are dropped with the vector. A third item without a body
            // gives: The file holds an invalid note: note 3, key "body": missing.
            return std::nullopt;
        }
    }
    return notes;
}
