/*
 * Carries inserts, edits and deletions of notes to SQL on one connection. changedColumns compares
 * a SavedNote with the present note, and its bit set decides which columns update() names in its
 * statement. A body longer than kChunkedBodyUnits goes to the chunk writer and leaves the row's
 * own body column without a value, while the list lines stay in the row either way. An insert
 * writes its folded search text at once, except for a long body; an edit of title or body only
 * lists the row for folding later.
 */
#include "store/note_writer.h"

#include "platform/log.h"
#include "store/body_chunks.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>

namespace store_detail {
namespace {

bool sameText(bool present, const QString& a, const std::optional<QString>& b) {
    if (present != b.has_value()) return false;
    if (!present) return true;
    // The same buffer and size settle an unchanged text without looking at its characters; equal
    // texts in separate buffers still match below.
    if (a.constData() == b->constData() && a.size() == b->size()) return true;
    return a == *b;
}

// The list lines kept next to the body, so a fetch never reads a body.
void bindLines(Statement& statement, int index, const NoteBody& body) {
    // A note without a body gets no value here rather than empty lines.
    if (body.has_value())
        statement.bind(index, body.packedLines());
    else
        statement.bind(index, std::optional<QString>());
}

// Being bitwise, the test also tells 0.0 from -0.0, which == takes as equal. `b` is read only when
// present, since both sides are known to agree on that by then.
bool sameNumber(bool present, double a, const std::optional<double>& b) {
    if (present != b.has_value()) return false;
    // Bitwise, so a NaN written by someone does not count as a change forever.
    return !present || std::memcmp(&a, &*b, sizeof(double)) == 0;
}

void bindFolded(Statement& statement, int index, const std::optional<QByteArray>& folded) {
    if (folded)
        statement.bind(index, *folded);
    else
        statement.bind(index, std::optional<QString>());
}

// Whether a body is kept in chunks rather than in its note's row.
bool isLong(const std::optional<QString>& body) { return body && body->size() > kChunkedBodyUnits; }

}  // namespace

// writeSearchText passes 2, so the title becomes ?2 and the body ?3. A body left for later is
// bound without a value.
void FoldedTexts::bind(Statement& statement, int titleIndex) const {
    bindFolded(statement, titleIndex, title);
    bindFolded(statement, titleIndex + 1, body);
}

FoldedTexts foldTexts(const std::optional<QString>& title, const std::optional<QString>& body) {
    FoldedTexts folded;
    if (title) folded.title = foldForSearch(*title);
    if (body) folded.body = foldForSearch(*body);
    return folded;
}

// A body of exactly kChunkedBodyUnits is not long and is folded now. For a longer one bodyLater
// must be set, as it alone makes insert() list the row for folding.
FoldedTexts foldNewTexts(const std::optional<QString>& title, const std::optional<QString>& body) {
    if (!isLong(body)) return foldTexts(title, body);
    FoldedTexts folded = foldTexts(title, std::nullopt);
    folded.bodyLater = true;
    return folded;
}

// Absent fields are stored as an empty text or 0, so only present_ tells a missing title from an
// empty one. A note with just an id and a title gives 1 | 2 = 3.
SavedNote::SavedNote(const Note& note)
    : id_(note.id.value_or(QString())), title_(note.title.value_or(QString())),
      language_(note.language.value_or(QString())), body_(note.body), createdAt_(note.createdAt.value_or(0)),
      modifiedAt_(note.modifiedAt.value_or(0)), pinned_(note.pinned) {
    present_ = (note.id ? kId : 0) | (note.title ? kTitle : 0) | (note.language ? kLanguage : 0) |
               (note.createdAt ? kCreatedAt : 0) | (note.modifiedAt ? kModifiedAt : 0);
}

// Takes SavedNote's presence bits, which are not the column bits: kLanguage is 4, the value of
// kBodyColumn. A changed title and pin return 2 | 64 = 66.
int changedColumns(const SavedNote& before, const Note& after) {
    const auto has = [&before](std::uint8_t field) { return (before.present_ & field) != 0; };
    int columns = 0;
    if (!sameText(has(SavedNote::kId), before.id_, after.id)) columns |= kIdColumn;
    if (!sameText(has(SavedNote::kTitle), before.title_, after.title)) columns |= kTitleColumn;
    if (!(before.body_ == after.body)) columns |= kBodyColumn;
    if (!sameText(has(SavedNote::kLanguage), before.language_, after.language)) columns |= kLanguageColumn;
    if (!sameNumber(has(SavedNote::kCreatedAt), before.createdAt_, after.createdAt)) columns |= kCreatedAtColumn;
    if (!sameNumber(has(SavedNote::kModifiedAt), before.modifiedAt_, after.modifiedAt)) columns |= kModifiedAtColumn;
    if (before.pinned_ != after.pinned) columns |= kPinnedColumn;
    return columns;
}

// The chunk writer shares the connection, so its writes fall into the same transaction as the
// row's.
NoteWriter::NoteWriter(Connection& connection) : connection_(connection), chunks_(connection) {}

// Defined here because the header only declares Statement, and destroying the unique_ptr slots
// needs the complete type.
NoteWriter::~NoteWriter() = default;

// Each slot belongs to one SQL text; a new query needs a slot of its own.
Statement* NoteWriter::prepared(std::unique_ptr<Statement>& slot, const char* sql,
                                StoreError* error) {
    return reusedStatement(connection_, slot, sql, error);
}

// The row comes first, because its number keys the chunks and the search text. A false return may
// leave the row already inserted, so the caller has to roll back.
bool NoteWriter::insert(const Note& note, const FoldedTexts& folded, std::int64_t* row,
                        StoreError* error) {
    Statement* prepared = this->prepared(
        insertNote_,
        "INSERT INTO note(id, title, body, language, created_at, modified_at, pinned, lines)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        error);
    if (!prepared) return false;
    Statement& statement = *prepared;
    statement.bind(1, note.id);
    statement.bind(2, note.title);
    const bool chunked = isLong(note.body.value());
    statement.bind(3, chunked ? std::optional<QString>() : note.body.value());
    statement.bind(4, note.language);
    statement.bind(5, note.createdAt);
    statement.bind(6, note.modifiedAt);
    statement.bind(7, std::int64_t{note.pinned ? 1 : 0});
    bindLines(statement, 8, note.body);
    // The row number must be read straight after this run: the later writes insert on the same
    // connection and could change it.
    if (!statement.run(error)) return false;
    *row = sqlite3_last_insert_rowid(connection_.handle());
    if (chunked && !chunks_.writeAll(*row, *note.body, error)) return false;
    if (!writeSearchText(*row, folded, error)) return false;
    return !folded.bodyLater || markSearchPending(*row, error);
}

// `columns` needs at least one bit, or the SET list would start with a comma. The chunk patch
// comes before the UPDATE, since its outcome decides what the body column gets.
bool NoteWriter::update(std::int64_t* rowOf, const Note& note, const NoteBody& before, int columns,
                        std::int64_t* revision, StoreError* error) {
    const std::int64_t row = *rowOf;
    Statement* current = prepared(selectRevision_, "SELECT revision FROM note WHERE row = ?1", error);
    if (!current) return false;
    current->bind(1, row);
    StoreError failure;
    // No row and a failed read both end here; only a failure carries a description.
    if (!current->step(&failure)) {
        if (!failure.description.empty()) {
            if (error) *error = failure;
            return false;
        }
        // Another process deleted the note while it was being edited here:
        // dropping the edit would lose what the user typed.
        platform::logWarning("The note " + note.id.value_or(QString()).toStdString() +
                             " was deleted by another program while it was edited; it is stored again with the edited text.");
        *revision = 0;
        // Stores the whole note whatever `columns` says. The texts are folded here because
        // update() is handed no folded copies.
        return insert(note, foldNewTexts(note.title, note.body), rowOf, error);
    }
    // With *revision 4 and 4 stored, it becomes 5. With 6 stored, a title edit makes it -1 and a
    // body edit 7.
    const std::int64_t stored = current->integer(0);
    // The column is read before this reset, which ends the read so that the kept statement holds
    // no open cursor during the update.
    current->reset();
    // Only a body nobody else wrote since this context read or wrote it is
    // patched. After this update the row holds this note's body if it did
    // before or if the body is written now.
    const bool writtenHereLast = *revision >= 0 && stored == *revision;
    *revision = writtenHereLast || (columns & kBodyColumn) ? stored + 1 : -1;

    // A keystroke in a long body rewrites the chunk it falls in; a body
    // that is not chunked, or a change that spans chunks, is written whole.
    static const std::optional<QString> kUnchanged;
    const std::optional<QString>& body = (columns & kBodyColumn) ? note.body.value() : kUnchanged;
    bool patched = false;
    // A patch needs the old text in memory and unchanged in the store. False means an error; a
    // change it cannot patch leaves `patched` false and is written whole below.
    if ((columns & kBodyColumn) && writtenHereLast && body && !before.isFault() && before.has_value() &&
        !chunks_.patch(row, *before, *body, &patched, error))
        return false;
    // After a patch the text lives in chunks, so the body column is bound without a value.
    const bool inlineBody = !patched && !isLong(body);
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
    // For title and body this builds "UPDATE note SET title = ?1, body = ?2, lines = ?3, revision
    // = revision + 1 WHERE row = ?4".
    std::string sql = "UPDATE note SET ";
    int index = 1;
    for (const auto& name : kNames) {
        if (!(columns & name.column)) continue;
        if (index > 1) sql += ", ";
        sql += std::string(name.name) + " = ?" + std::to_string(index++);
        if (name.column == kBodyColumn) sql += ", lines = ?" + std::to_string(index++);
    }
    sql += ", revision = revision + 1 WHERE row = ?" + std::to_string(index);
    // Prepared anew each time, as the text varies with `columns`.
    Statement statement(connection_, sql.c_str(), error);
    if (!statement.ok()) return false;
    // The binds must follow the order of kNames, with the lines right after the body, or values
    // land in the wrong columns.
    index = 1;
    if (columns & kIdColumn) statement.bind(index++, note.id);
    if (columns & kTitleColumn) statement.bind(index++, note.title);
    if (columns & kBodyColumn) {
        statement.bind(index++, inlineBody ? body : std::optional<QString>());
        bindLines(statement, index++, note.body);
    }
    if (columns & kLanguageColumn) statement.bind(index++, note.language);
    if (columns & kCreatedAtColumn) statement.bind(index++, note.createdAt);
    if (columns & kModifiedAtColumn) statement.bind(index++, note.modifiedAt);
    if (columns & kPinnedColumn) statement.bind(index++, std::int64_t{note.pinned ? 1 : 0});
    statement.bind(index, row);
    if (!statement.run(error)) return false;
    // A body that is now short or gone must drop the chunks of an earlier long one; a long body
    // replaces them.
    if ((columns & kBodyColumn) && !patched) {
        if (!(inlineBody ? chunks_.removeAll(row, error) : chunks_.writeAll(row, *body, error))) return false;
    }
    if (!(columns & (kTitleColumn | kBodyColumn))) return true;
    // Folding the whole text again on every keystroke would cost what the
    // note holds: the copy is brought up to date before the next search.
    return markSearchPending(row, error);
}

// A row already listed is ignored, so repeated edits before a search raise no error.
bool NoteWriter::markSearchPending(std::int64_t row, StoreError* error) {
    Statement* pending = prepared(markSearchPending_,
                                  "INSERT OR IGNORE INTO note_search_pending(row) VALUES(?1)", error);
    if (!pending) return false;
    pending->bind(1, row);
    return pending->run(error);
}

// Deleting a row that is already gone succeeds, as the statement then matches nothing.
bool NoteWriter::remove(std::int64_t row, StoreError* error) {
    Statement statement(connection_, "DELETE FROM note WHERE row = ?1", error);
    if (!statement.ok()) return false;
    statement.bind(1, row);
    return statement.run(error);
}

// Replaces what the search table holds under this row number instead of failing on it.
bool NoteWriter::writeSearchText(std::int64_t row, const FoldedTexts& folded, StoreError* error) {
    Statement* prepared = this->prepared(
        writeSearchText_, "INSERT OR REPLACE INTO note_search(row, title, body) VALUES(?1, ?2, ?3)",
        error);
    if (!prepared) return false;
    Statement& statement = *prepared;
    statement.bind(1, row);
    folded.bind(statement, 2);
    return statement.run(error);
}

}  // namespace store_detail
