#include "store/note_rows.h"

#include "store/note_text_cache.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace store_detail {
namespace {

// The list's order from the covering index alone: no note's row is read.
constexpr const char* kSelectOrder =
    "SELECT row, revision, pinned, created_at, modified_at FROM note"
    " ORDER BY pinned DESC, modified_at DESC, row DESC";
// The same with the texts, for a first fetch, which lacks them all. Of the
// body only its list lines (computed here for rows written before they were
// kept): the rest is read when something asks for it.
constexpr const char* kSelectOrderAndTexts =
    "SELECT row, revision, pinned, created_at, modified_at,"
    " id, title, coalesce(lines, quill_body_lines(body)), language FROM note"
    " ORDER BY pinned DESC, modified_at DESC, row DESC";
constexpr const char* kSelectTexts =
    "SELECT id, title, coalesce(lines, quill_body_lines(body)), language FROM note WHERE row = ?1";
// One pass over the folded copies finds the matching rows; the order then
// comes from the index, so no sort copies them.
constexpr const char* kSelectMatching =
    "SELECT row FROM note_search WHERE quill_contains(title, ?1) OR quill_contains(body, ?1)";

// Every statement of a fetch reads the same state of the file.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection, StoreError* error) : connection_(connection) {
        began_ = connection_.exec("BEGIN", error);
    }
    ~ReadTransaction() {
        if (began_) connection_.exec("COMMIT", nullptr);
    }
    bool ok() const { return began_; }

private:
    Connection& connection_;
    bool began_ = false;
};

// Rows whose folded title or body contains the folded search text.
bool matchingRows(Connection& connection, const QString& searchText, std::vector<bool>* rows, StoreError* error) {
    Statement query(connection, kSelectMatching, error);
    if (!query.ok()) return false;
    query.bind(1, foldForSearch(searchText));
    StoreError stepError;
    while (query.step(&stepError)) {
        const auto row = static_cast<size_t>(query.integer(0));
        if (row >= rows->size()) rows->resize(row + 1 + row / 2);
        (*rows)[row] = true;
    }
    if (stepError.description.empty()) return true;
    if (error) *error = stepError;
    return false;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->constData() == b->constData() && a->size() == b->size()) return true;
    return *a == *b;
}

// The list lines kept next to the body, so a fetch never reads a body.
void bindLines(Statement& statement, int index, const NoteBody& body) {
    if (body.has_value())
        statement.bind(index, body.packedLines());
    else
        statement.bind(index, std::optional<QString>());
}

NoteBody bodyFault(NoteTextCache& cache, std::int64_t row, std::optional<QByteArray> lines) {
    if (!lines) return NoteBody();
    return NoteBody::fault(cache.reader(), row, std::move(*lines));
}

bool sameNumber(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Bitwise, so a NaN written by someone does not count as a change forever.
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

void bindFolded(Statement& statement, int index, const std::optional<QByteArray>& folded) {
    if (folded)
        statement.bind(index, *folded);
    else
        statement.bind(index, std::optional<QString>());
}

}  // namespace

bool selectNotes(Connection& connection, NoteTextCache& cache, const QString& searchText,
                 const std::function<void(std::int64_t, Note&&)>& take, StoreError* error) {
    const bool filtered = !searchText.isEmpty();
    ReadTransaction transaction(connection, error);
    if (!transaction.ok()) return false;
    std::vector<bool> matching;
    if (filtered && !matchingRows(connection, searchText, &matching, error)) return false;
    if (!filtered) cache.beginSweep();
    // Texts come with the order only when the cache has none to give.
    const bool withTexts = !filtered && cache.empty();
    Statement query(connection, withTexts ? kSelectOrderAndTexts : kSelectOrder, error);
    Statement textsOfRow(connection, kSelectTexts, error);
    if (!query.ok() || !textsOfRow.ok()) return false;
    StoreError stepError;
    while (query.step(&stepError)) {
        const std::int64_t row = query.integer(0);
        if (filtered && (static_cast<size_t>(row) >= matching.size() || !matching[static_cast<size_t>(row)]))
            continue;
        const std::int64_t revision = query.integer(1);
        Note note;
        note.pinned = query.integer(2) != 0;
        note.createdAt = query.real(3);
        note.modifiedAt = query.real(4);
        const NoteTextCache::Texts* texts = cache.find(row, revision);
        if (!texts && withTexts) {
            texts = cache.store(row, revision,
                                {query.text(5), query.text(6), bodyFault(cache, row, query.bytes(7)),
                                 cache.shared(query.text(8))});
        } else if (!texts) {
            textsOfRow.reset();
            textsOfRow.bind(1, row);
            if (!textsOfRow.step(&stepError)) {
                if (stepError.description.empty())
                    stepError.description = "The note in row " + std::to_string(row) + " could not be read.";
                break;
            }
            texts = cache.store(row, revision,
                                {textsOfRow.text(0), textsOfRow.text(1), bodyFault(cache, row, textsOfRow.bytes(2)),
                                 cache.shared(textsOfRow.text(3))});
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
    statement.bind(3, note.body.value());
    statement.bind(4, note.language);
    statement.bind(5, note.createdAt);
    statement.bind(6, note.modifiedAt);
    statement.bind(7, std::int64_t{note.pinned ? 1 : 0});
    bindLines(statement, 8, note.body);
    if (!statement.run(error)) return false;
    *row = sqlite3_last_insert_rowid(connection_.handle());
    return writeSearchText(*row, folded, error);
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
        if (name.column == kBodyColumn) sql += ", lines = ?" + std::to_string(index++);
    }
    sql += ", revision = revision + 1 WHERE row = ?" + std::to_string(index);
    Statement statement(connection_, sql.c_str(), error);
    if (!statement.ok()) return false;
    index = 1;
    if (columns & kIdColumn) statement.bind(index++, note.id);
    if (columns & kTitleColumn) statement.bind(index++, note.title);
    if (columns & kBodyColumn) {
        statement.bind(index++, note.body.value());
        bindLines(statement, index++, note.body);
    }
    if (columns & kLanguageColumn) statement.bind(index++, note.language);
    if (columns & kCreatedAtColumn) statement.bind(index++, note.createdAt);
    if (columns & kModifiedAtColumn) statement.bind(index++, note.modifiedAt);
    if (columns & kPinnedColumn) statement.bind(index++, std::int64_t{note.pinned ? 1 : 0});
    statement.bind(index, row);
    if (!statement.run(error)) return false;
    // A note another process deleted meanwhile stays deleted.
    if (sqlite3_changes(connection_.handle()) == 0) return true;
    if (!(columns & (kTitleColumn | kBodyColumn))) return true;
    // Folding the whole text again on every keystroke would cost what the
    // note holds: the copy is brought up to date before the next search.
    Statement* pending = prepared(markSearchPending_,
                                  "INSERT OR IGNORE INTO note_search_pending(row) VALUES(?1)", error);
    if (!pending) return false;
    pending->bind(1, row);
    return pending->run(error);
}

bool NoteWriter::remove(std::int64_t row, StoreError* error) {
    Statement statement(connection_, "DELETE FROM note WHERE row = ?1", error);
    if (!statement.ok()) return false;
    statement.bind(1, row);
    return statement.run(error);
}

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
