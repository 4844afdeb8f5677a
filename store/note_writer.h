#pragma once
#include "store/body_chunks.h"
#include "store/note.h"
#include "store/store_error.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>

namespace store_detail {

class Connection;
class Statement;

// Bit set of the fields that differ between two versions of a note; 0 when
// none does. Unchanged text shares its buffer, so the test is cheap.
enum NoteColumn : int {
    kIdColumn = 1 << 0,
    kTitleColumn = 1 << 1,
    kBodyColumn = 1 << 2,
    kLanguageColumn = 1 << 3,
    kCreatedAtColumn = 1 << 4,
    kModifiedAtColumn = 1 << 5,
    kPinnedColumn = 1 << 6,
};

// A note's values as last read or written, kept beside every note a context
// holds to find what changed: the same texts, shared, without the padding
// of std::optional around each.
class SavedNote {
public:
    SavedNote() = default;
    explicit SavedNote(const Note& note);
    const NoteBody& body() const { return body_; }
    friend int changedColumns(const SavedNote& before, const Note& after);

private:
    enum : std::uint8_t { kId = 1, kTitle = 2, kLanguage = 4, kCreatedAt = 8, kModifiedAt = 16 };
    QString id_, title_, language_;
    NoteBody body_;
    double createdAt_ = 0, modifiedAt_ = 0;
    std::uint8_t present_ = 0;  // which of the optional fields hold a value
    bool pinned_ = false;
};
int changedColumns(const SavedNote& before, const Note& after);

// The folded copies of a note's title and body, made before the write
// transaction so that folding holds no lock.
struct FoldedTexts {
    std::optional<QByteArray> title, body;
    // A long new body is folded when a search first needs it, like an
    // edited one, so that saving it writes the body once, not twice.
    bool bodyLater = false;
    // Binds them as parameters `titleIndex` and `titleIndex + 1`.
    void bind(Statement& statement, int titleIndex) const;
};
FoldedTexts foldTexts(const std::optional<QString>& title, const std::optional<QString>& body);
// The same for a new note: a long body is left for later (bodyLater).
FoldedTexts foldNewTexts(const std::optional<QString>& title, const std::optional<QString>& body);

// Writes inside a transaction the caller holds. Updates touch only the
// changed columns, so a concurrent change of another field is never undone.
class NoteWriter {
public:
    explicit NoteWriter(Connection& connection);
    ~NoteWriter();
    bool insert(const Note& note, const FoldedTexts& folded, std::int64_t* row, StoreError* error);
    // `before` is the body as this note last read or wrote it; *revision
    // the row's revision when it did (-1: unknown), set to the one this
    // update gives the row, or -1 when the row's body may differ from it.
    // A row another process deleted meanwhile is inserted again with the
    // whole note, the user's text kept; *row is then its new row.
    bool update(std::int64_t* row, const Note& note, const NoteBody& before, int columns, std::int64_t* revision,
                StoreError* error);
    bool remove(std::int64_t row, StoreError* error);

private:
    bool writeSearchText(std::int64_t row, const FoldedTexts& folded, StoreError* error);
    // Lists the note for folding before the next search.
    bool markSearchPending(std::int64_t row, StoreError* error);
    // Prepared once per save, reused for every note of it.
    Statement* prepared(std::unique_ptr<Statement>& slot, const char* sql, StoreError* error);
    Connection& connection_;
    BodyChunkWriter chunks_;
    std::unique_ptr<Statement> insertNote_, writeSearchText_, markSearchPending_, selectRevision_;
};

}  // namespace store_detail
