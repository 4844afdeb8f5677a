#include "store/codable_note.h"

CodableNote CodableNote::init(const Note& note) {
    // A record is written and let go: the body need not stay in memory.
    return init(note, note.body.valueWithoutKeeping());
}

CodableNote CodableNote::init(const Note& note, const std::optional<QString>& body) {
    CodableNote record;
    record.id = note.id.value_or(QString());
    record.createdAt = note.createdAt.value_or(0);
    record.modifiedAt = note.modifiedAt.value_or(0);
    record.body = body.value_or(QString());
    record.language = note.language.value_or(QString());
    record.title = note.title;
    return record;
}

bool isShowableDate(double milliseconds) {
    constexpr double kFirst = -62135596800000.0;  // 0001-01-01T00:00:00Z
    constexpr double kLast = 253402300799999.0;   // 9999-12-31T23:59:59.999Z
    return milliseconds >= kFirst && milliseconds <= kLast;
}
