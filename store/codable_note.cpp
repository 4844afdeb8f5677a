#include "store/codable_note.h"

CodableNote CodableNote::init(const Note& note) {
    CodableNote record;
    record.id = note.id.value_or(QString());
    record.createdAt = note.createdAt.value_or(0);
    record.modifiedAt = note.modifiedAt.value_or(0);
    // A record is written and let go: the body need not stay in memory.
    record.body = note.body.valueWithoutKeeping().value_or(QString());
    record.language = note.language.value_or(QString());
    record.title = note.title;
    return record;
}
