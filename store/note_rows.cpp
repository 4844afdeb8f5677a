#include "store/note_rows.h"

#include "store/note_text_cache.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>

namespace store_detail {
namespace {

// Texts last: they are read only when the cache lacks them. Of the body only
// the list's lines: the rest is read when something asks for it.
constexpr const char* kSelectAll =
    "SELECT row, revision, pinned, created_at, modified_at, id, title, quill_body_lines(body), language"
    " FROM note ORDER BY pinned DESC, modified_at DESC, row DESC";
// CROSS JOIN keeps SQLite scanning the folded copies and looking up only
// the matching notes. The texts stay out of the sort, which would copy
// every matching body; they come from the cache or, when it lacks them,
// from kSelectTexts.
constexpr const char* kSelectMatching =
    "SELECT n.row, n.revision, n.pinned, n.created_at, n.modified_at"
    " FROM note_search s CROSS JOIN note n ON n.row = s.row"
    " WHERE quill_contains(s.title, ?1) OR quill_contains(s.body, ?1)"
    " ORDER BY n.pinned DESC, n.modified_at DESC, n.row DESC";
constexpr const char* kSelectTexts =
    "SELECT id, title, quill_body_lines(body), language FROM note WHERE row = ?1";

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->constData() == b->constData() && a->size() == b->size()) return true;
    return *a == *b;
}

NoteBody bodyFault(NoteTextCache& cache, std::int64_t row, const std::optional<QString>& lines) {
    if (!lines) return NoteBody();
    return NoteBody::fault(cache.reader(), row, unpackBodyLines(*lines));
}

bool sameNumber(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Bitwise, so a NaN written by someone does not count as a change forever.
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

void bindFolded(Statement& statement, int index, const std::optional<QString>& text) {
    if (text)
        statement.bind(index, foldForSearch(*text));
    else
        statement.bind(index, std::optional<QString>());
}

}  // namespace

bool selectNotes(Connection& connection, NoteTextCache& cache, const QString& searchText,
                 const std::function<void(std::int64_t, Note&&)>& take, StoreError* error) {
    const bool filtered = !searchText.isEmpty();
    if (!filtered) cache.beginSweep();
    Statement query(connection, filtered ? kSelectMatching : kSelectAll, error);
    if (!query.ok()) return false;
    std::optional<Statement> textsOfRow;
    if (filtered) {
        query.bind(1, foldForSearch(searchText));
        textsOfRow.emplace(connection, kSelectTexts, error);
        if (!textsOfRow->ok()) return false;
    }
    StoreError stepError;
    while (query.step(&stepError)) {
        const std::int64_t row = query.integer(0);
        const std::int64_t revision = query.integer(1);
        Note note;
        note.pinned = query.integer(2) != 0;
        note.createdAt = query.real(3);
        note.modifiedAt = query.real(4);
        const NoteTextCache::Texts* texts = cache.find(row, revision);
        if (!texts && !filtered) {
            texts = cache.store(row, revision,
                                {query.text(5), query.text(6), bodyFault(cache, row, query.text(7)), query.text(8)});
        } else if (!texts) {
            // Read inside the same read transaction as the query, so the
            // texts are of the same revision.
            textsOfRow->reset();
            textsOfRow->bind(1, row);
            if (!textsOfRow->step(&stepError)) {
                if (stepError.description.empty())
                    stepError.description = "The note in row " + std::to_string(row) + " could not be read.";
                break;
            }
            texts = cache.store(row, revision,
                                {textsOfRow->text(0), textsOfRow->text(1),
                                 bodyFault(cache, row, textsOfRow->text(2)), textsOfRow->text(3)});
        }
        note.id = texts->id;
        note.title = texts->title;
        note.body = texts->body;
        note.language = texts->language;
        take(row, std::move(note));
    }
    if (!stepError.description.empty()) {
        if (error) *error = stepError;
        return false;
    }
    if (!filtered) cache.endSweep();
    return true;
}

bool selectIds(Connection& connection, QSet<QString>* ids, StoreError* error) {
    Statement query(connection, "SELECT id FROM note WHERE id IS NOT NULL", error);
    if (!query.ok()) return false;
    StoreError stepError;
    while (query.step(&stepError)) ids->insert(*query.text(0));
    if (!stepError.description.empty()) {
        if (error) *error = stepError;
        return false;
    }
    return true;
}

int changedColumns(const Note& before, const Note& after) {
    int columns = 0;
    if (!sameText(before.id, after.id)) columns |= kIdColumn;
    if (!sameText(before.title, after.title)) columns |= kTitleColumn;
    if (!(before.body == after.body)) columns |= kBodyColumn;
    if (!sameText(before.language, after.language)) columns |= kLanguageColumn;
    if (!sameNumber(before.createdAt, after.createdAt)) columns |= kCreatedAtColumn;
    if (!sameNumber(before.modifiedAt, after.modifiedAt)) columns |= kModifiedAtColumn;
    if (before.pinned != after.pinned) columns |= kPinnedColumn;
    return columns;
}

NoteWriter::NoteWriter(Connection& connection) : connection_(connection) {}

NoteWriter::~NoteWriter() = default;

Statement* NoteWriter::prepared(std::unique_ptr<Statement>& slot, const char* sql,
                                StoreError* error) {
    if (!slot) {
        slot = std::make_unique<Statement>(connection_, sql, error);
    } else {
        slot->reset();
    }
    return slot->ok() ? slot.get() : nullptr;
}

bool NoteWriter::insert(const Note& note, std::int64_t* row, StoreError* error) {
    Statement* prepared = this->prepared(
        insertNote_,
        "INSERT INTO note(id, title, body, language, created_at, modified_at, pinned)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        error);
    if (!prepared) return false;
    Statement& statement = *prepared;
    statement.bind(1, note.id);
    statement.bind(2, note.title);
    statement.bind(3, note.body.value());
    statement.bind(4, note.language);
    statement.bind(5, note.createdAt);
    statement.bind(6, note.modifiedAt);
    statement.bind(7, std::int64_t{note.pinned ? 1 : 0});
    if (!statement.run(error)) return false;
    *row = sqlite3_last_insert_rowid(connection_.handle());
    return writeSearchText(*row, note, error);
}

bool NoteWriter::update(std::int64_t row, const Note& note, int columns, StoreError* error) {
    static constexpr struct {
        int column;
        const char* name;
    } kNames[] = {{kIdColumn, "id"},
                  {kTitleColumn, "title"},
                  {kBodyColumn, "body"},
                  {kLanguageColumn, "language"},
                  {kCreatedAtColumn, "created_at"},
                  {kModifiedAtColumn, "modified_at"},
                  {kPinnedColumn, "pinned"}};
    std::string sql = "UPDATE note SET ";
    int index = 1;
    for (const auto& name : kNames) {
        if (!(columns & name.column)) continue;
        if (index > 1) sql += ", ";
        sql += std::string(name.name) + " = ?" + std::to_string(index++);
    }
    sql += ", revision = revision + 1 WHERE row = ?" + std::to_string(index);
    Statement statement(connection_, sql.c_str(), error);
    if (!statement.ok()) return false;
    index = 1;
    if (columns & kIdColumn) statement.bind(index++, note.id);
    if (columns & kTitleColumn) statement.bind(index++, note.title);
    if (columns & kBodyColumn) statement.bind(index++, note.body.value());
    if (columns & kLanguageColumn) statement.bind(index++, note.language);
    if (columns & kCreatedAtColumn) statement.bind(index++, note.createdAt);
    if (columns & kModifiedAtColumn) statement.bind(index++, note.modifiedAt);
    if (columns & kPinnedColumn) statement.bind(index++, std::int64_t{note.pinned ? 1 : 0});
    statement.bind(index, row);
    if (!statement.run(error)) return false;
    // A note another process deleted meanwhile stays deleted.
    if (sqlite3_changes(connection_.handle()) == 0) return true;
    if (!(columns & (kTitleColumn | kBodyColumn))) return true;
    return writeSearchText(row, note, error);
}

bool NoteWriter::remove(std::int64_t row, StoreError* error) {
    Statement statement(connection_, "DELETE FROM note WHERE row = ?1", error);
    if (!statement.ok()) return false;
    statement.bind(1, row);
    return statement.run(error);
}

bool NoteWriter::writeSearchText(std::int64_t row, const Note& note, StoreError* error) {
    Statement* prepared = this->prepared(
        writeSearchText_, "INSERT OR REPLACE INTO note_search(row, title, body) VALUES(?1, ?2, ?3)",
        error);
    if (!prepared) return false;
    Statement& statement = *prepared;
    statement.bind(1, row);
    bindFolded(statement, 2, note.title);
    bindFolded(statement, 3, note.body.value());
    return statement.run(error);
}

}  // namespace store_detail
