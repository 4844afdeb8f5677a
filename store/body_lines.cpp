/*
 * Picks the two lines the note list shows from a body in UTF-8 or UTF-16. Both forms run through
 * the linesOf template, so they split, unindent and cut by the same steps; the overloads of decode
 * and isContinuation hold what differs. SQLite calls the UTF-8 form through a registered function
 * that packs the lines into one text, which unpackBodyLines takes apart again.
 */
#include "store/body_lines.h"

#include "platform/exact_utf8.h"

#include <QTextBoundaryFinder>
#include <sqlite3.h>

#include <algorithm>

namespace {

// One line of the body: [begin, end) in code units.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

QString decode(const char* data, qsizetype size) { return platform::fromUtf8Exactly(QByteArrayView(data, size)); }
QString decode(const char16_t* data, qsizetype size) {
    return QString(reinterpret_cast<const QChar*>(data), size);
}

bool isContinuation(char unit) { return (static_cast<unsigned char>(unit) & 0xC0) == 0x80; }
bool isContinuation(char16_t unit) { return QChar::isLowSurrogate(unit); }

// Whether a space followed by `next` forms one user-perceived character
// (a combining mark and the like). ASCII never joins a space.
template <typename Unit>
bool joinsSpace(const Unit* next, qsizetype available) {
    // A byte of a multi-byte UTF-8 character is at or above 0x80 after the cast whether char is
    // signed or not.
    if (static_cast<char32_t>(next[0]) < 0x80) return false;
    const QString pair = QLatin1Char(' ') + decode(next, std::min<qsizetype>(available, 8));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, pair);
    finder.setPosition(1);
    return !finder.isAtBoundary();
}

template <typename Unit>
qsizetype leadingSpaces(const Unit* data, Span line) {
    qsizetype spaces = 0;
    while (line.begin + spaces < line.end && data[line.begin + spaces] == Unit(' ')) ++spaces;
    // A space that carries a combining mark is text, not indent: two spaces and U+0301 count as
    // one.
    if (spaces > 0 && line.begin + spaces < line.end &&
        joinsSpace(data + line.begin + spaces, line.end - line.begin - spaces))
        --spaces;
    return spaces;
}

// The line from `begin`, dropping `indent` units and keeping at most
// kBodyLineLimit characters.
template <typename Unit>
QString lineText(const Unit* data, Span line, qsizetype indent) {
    const qsizetype from = line.begin + indent;
    qsizetype to = from;
    // Counts code points, not units: a lead unit and its continuations move together, so the cut
    // does not split one.
    for (int characters = 0; to < line.end && characters < kBodyLineLimit; ++characters) {
        ++to;
        while (to < line.end && isContinuation(data[to])) ++to;
    }
    return decode(data + from, to - from);
}

template <typename Unit>
BodyLines linesOf(const Unit* data, qsizetype size) {
    Span lines[2];
    int seen = 0;
    // -1 means no line measured yet, as 0 is a real result.
    qsizetype common = -1;
    qsizetype begin = 0;
    while (true) {
        qsizetype end = begin;
        while (end < size && data[end] != Unit('\n') && data[end] != Unit('\r')) ++end;
        const Span line{begin, end};
        if (seen < 2) lines[seen] = line;
        ++seen;
        // An empty line counts as 0, also the one after a final line break, so an indented line
        // followed by a line feed keeps its indent. Lines with 2, 4 and 1 leading spaces give 1.
        const qsizetype spaces = leadingSpaces(data, line);
        common = common < 0 ? spaces : std::min(common, spaces);
        if (end == size) break;
        begin = end + (data[end] == Unit('\r') && end + 1 < size && data[end + 1] == Unit('\n') ? 2 : 1);
        // No indent to remove: the rest of the body changes nothing.
        if (common == 0 && seen >= 2) break;
    }
    BodyLines result;
    result.first = lineText(data, lines[0], common);
    if (seen > 1) result.second = lineText(data, lines[1], common);
    return result;
}

void bodyLinesFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count, since sqlite3_value_text may convert the value
    // and change its size.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray packed = packBodyLines(bodyLinesOfUtf8(text, sqlite3_value_bytes(argv[0])));
    // packed ends with this call, so SQLite must take its own copy.
    sqlite3_result_text(context, packed.constData(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
}

}  // namespace

BodyLines bodyLines(QStringView body) {
    return linesOf(reinterpret_cast<const char16_t*>(body.utf16()), body.size());
}

BodyLines bodyLinesOfUtf8(const char* data, qsizetype size) { return linesOf(data, size); }

QByteArray packBodyLines(const BodyLines& lines) {
    QByteArray packed = lines.first.toUtf8();
    // The lines hold no line feed of their own, being split there, so the first one is the
    // separator; "a\n" unpacks to an empty second line, "a" to none.
    if (lines.second) packed += '\n' + lines.second->toUtf8();
    return packed;
}

BodyLines unpackBodyLines(const QByteArray& packed) {
    const qsizetype lineFeed = packed.indexOf('\n');
    if (lineFeed < 0) return {platform::fromUtf8Exactly(packed), std::nullopt};
    return {platform::fromUtf8Exactly(packed.left(lineFeed)), platform::fromUtf8Exactly(packed.mid(lineFeed + 1))};
}

bool registerBodyLinesFunction(sqlite3* db) {
    // SQLITE_DETERMINISTIC holds because the result depends on the argument alone.
    return sqlite3_create_function_v2(db, "quill_body_lines", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      bodyLinesFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}
