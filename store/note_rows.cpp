#include "store/note_rows.h"

#include "store/note_text_cache.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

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

NoteBody bodyFault(NoteTextCache& cache, std::int64_t row, std::optional<QByteArray> lines) {
    if (!lines) return NoteBody();
    return NoteBody::fault(cache.reader(), row, std::move(*lines));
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

}  // namespace store_detail
