#include "store/damaged_store_rescue.h"

#include "platform/exact_utf8.h"
#include "platform/log.h"
#include "store/kept_aside_file.h"
#include "store/mended_header_copy.h"
#include "store/note_store_container.h"
#include "store/store_fault.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sqlite3.h>
#include <stdio.h>

namespace {

// Rows past this are not probed one by one: a damaged sequence number
// would otherwise make the search endless.
constexpr std::int64_t kMostRowsProbed = 10'000'000;
// Notes saved into the new store per transaction.
constexpr int kNotesPerSave = 100;

class Query {
public:
    Query(sqlite3* db, const char* sql) {
        if (db) sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    void bindRow(std::int64_t row) {
        sqlite3_reset(stmt_);
        sqlite3_bind_int64(stmt_, 1, row);
    }
    // SQLITE_ROW, SQLITE_DONE or the failure.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<double> real(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(stmt_, column);
    }
    std::optional<QString> text(int column) const {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return platform::fromUtf8Exactly(QByteArrayView(utf8, sqlite3_column_bytes(stmt_, column)));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// What the order index keeps of a note: all but its title, language and body.
struct IndexedNote {
    bool pinned = false;
    std::optional<double> modifiedAt, createdAt;
    std::optional<QString> id;
};

// Reads the damaged file: every way to a note's row is tried, and each read
// keeps what came before a damaged page.
class DamagedStoreReader {
public:
    explicit DamagedStoreReader(const std::string& path)
        : db_(openReadOnly(path)),
          selectNote_(db_, "SELECT pinned, created_at, modified_at, id, language, title, body FROM note"
                           " WHERE row = ?1"),
          selectChunks_(db_, "SELECT text FROM note_chunk WHERE row = ?1 ORDER BY seq") {}
    ~DamagedStoreReader() { sqlite3_close_v2(db_); }  // closes once the statements are finalised
    DamagedStoreReader(const DamagedStoreReader&) = delete;
    DamagedStoreReader& operator=(const DamagedStoreReader&) = delete;

    // Rows a note is known to have: from the table itself, both ways, and
    // from every index and table that names notes by row.
    void findRows() {
        if (!db_) return;
        for (const char* sql : {"SELECT row FROM note", "SELECT row FROM note ORDER BY row DESC",
                                "SELECT row FROM note INDEXED BY note_id ORDER BY id",
                                "SELECT DISTINCT row FROM note_chunk", "SELECT row FROM note_chunk NOT INDEXED",
                                "SELECT row FROM note_search", "SELECT row FROM note_search_pending"}) {
            Query query(db_, sql);
            while (query.step() == SQLITE_ROW) known_.insert(query.integer(0));
        }
        Query order(db_,
                    "SELECT row, pinned, modified_at, created_at, id FROM note INDEXED BY note_order"
                    " ORDER BY pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC");
        while (order.step() == SQLITE_ROW) {
            const std::int64_t row = order.integer(0);
            known_.insert(row);
            indexed_[row] = {order.integer(1) != 0, order.real(2), order.real(3), order.text(4)};
        }
        Query sequence(db_, "SELECT seq FROM sqlite_sequence WHERE name = 'note'");
        if (sequence.step() == SQLITE_ROW) lastRow_ = sequence.integer(0);
        if (!known_.empty()) lastRow_ = std::max(lastRow_, *known_.rbegin());
        lastRow_ = std::min(lastRow_, kMostRowsProbed);
    }
    std::int64_t lastRow() const { return lastRow_; }
    bool known(std::int64_t row) const { return known_.count(row) != 0; }
    size_t knownCount() const { return known_.size(); }

    struct Read {
        bool found = false;  // a note at this row that could be read
        bool missing = false;  // no note at this row
        Note note;  // all but the body
        QString body;
    };
    Read read(std::int64_t row) {
        Read result;
        if (!db_) return result;
        selectNote_.bindRow(row);
        const int step = selectNote_.step();
        if (step == SQLITE_DONE && !indexed_.count(row)) {
            result.missing = true;
            return result;
        }
        Note& note = result.note;
        std::optional<QString> body;
        if (step == SQLITE_ROW) {
            note.pinned = selectNote_.integer(0) != 0;
            note.createdAt = selectNote_.real(1);
            note.modifiedAt = selectNote_.real(2);
            note.id = selectNote_.text(3);
            note.language = selectNote_.text(4);
            note.title = selectNote_.text(5);
            body = selectNote_.text(6);
        } else if (const auto indexed = indexed_.find(row); indexed != indexed_.end()) {
            // The row is lost: what the order index keeps, with the body
            // from its chunks.
            note.pinned = indexed->second.pinned;
            note.createdAt = indexed->second.createdAt;
            note.modifiedAt = indexed->second.modifiedAt;
            note.id = indexed->second.id;
        } else {
            return result;
        }
        if (!body) body = chunks(row);
        if (!body) return result;
        result.body = std::move(*body);
        result.found = true;
        return result;
    }

private:
    // The whole body from its chunks; nothing when one cannot be read.
    std::optional<QString> chunks(std::int64_t row) {
        selectChunks_.bindRow(row);
        QString body;
        bool any = false;
        int step;
        while ((step = selectChunks_.step()) == SQLITE_ROW) {
            body += selectChunks_.text(0).value_or(QString());
            any = true;
        }
        if (step != SQLITE_DONE || !any) return std::nullopt;
        return body;
    }

    // The kept file and its log are only ever read: a read-only connection
    // opens both without writing them (its log's last saves read as part
    // of the file), and closing it copies nothing back. Only the index of
    // the log beside them is written.
    static sqlite3* openReadOnly(const std::string& path) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK)
            return db;
        sqlite3_close(db);
        return nullptr;
    }

    sqlite3* db_;
    Query selectNote_;
    Query selectChunks_;
    std::set<std::int64_t> known_;
    std::map<std::int64_t, IndexedNote> indexed_;
    std::int64_t lastRow_ = 0;

};

}  // namespace

std::optional<StoreRescue> rescueDamagedStore(const std::string& path, StoreError* error) {
    StoreRescue rescue;
    const std::optional<std::string> kept = store_detail::moveAsideUnderFreeName(path, path, "damaged");
    if (!kept) {
        *error = {"The damaged note store could not be moved aside: " + std::string(std::strerror(errno)),
                  "{path = \"" + path + "\"}"};
        return std::nullopt;
    }
    rescue.keptAt = *kept;
    platform::logWarning("The damaged note store " + path + " is kept aside as " + rescue.keptAt + ".");
    std::unique_ptr<NoteStoreContainer> fresh = NoteStoreContainer::open(path, error);
    if (!fresh) return std::nullopt;

    // Garbage over the header hides every note: mended in a copy, the rest
    // of the file reads again.
    std::unique_ptr<MendedHeaderCopy> mended;
    std::string readFrom = rescue.keptAt;
    if (!readsAsNoteStore(readFrom)) {
        mended = std::make_unique<MendedHeaderCopy>(rescue.keptAt);
        if (!mended->path().empty()) readFrom = mended->path();
    }
    DamagedStoreReader damaged(readFrom);
    damaged.findRows();
    std::vector<DamagedStoreReader::Read> batch;
    // One transaction for the notes in [first, last).
    const auto saveNotes = [&](auto first, auto last, StoreError* failure) {
        auto context = fresh->newBackgroundContext();
        for (auto read = first; read != last; ++read) {
            NotePtr note = Note::init(*context);
            note->id = read->note.id;
            note->title = read->note.title;
            note->body = read->body;
            note->language = read->note.language;
            note->createdAt = read->note.createdAt;
            note->modifiedAt = read->note.modifiedAt;
            note->pinned = read->note.pinned;
        }
        return context->save(failure);
    };
    // A batch the new store does not take is saved again a note at a time,
    // so that a note it refuses costs only itself; such notes were read, and
    // are told apart from those that could not be.
    const auto save = [&] {
        StoreError failure;
        if (saveNotes(batch.begin(), batch.end(), &failure)) {
            rescue.moved += static_cast<int>(batch.size());
        } else {
            for (auto read = batch.begin(); read != batch.end(); ++read) {
                if (batch.size() > 1 && saveNotes(read, read + 1, &failure)) {
                    ++rescue.moved;
                    continue;
                }
                ++rescue.unsaved;
                if (rescue.unsavedWhy.empty()) rescue.unsavedWhy = describeStoreFault(failure, path);
                platform::logWarning("A note read from the damaged store could not be saved in the new one: " +
                                     failure.description);
            }
        }
        batch.clear();
    };
    for (std::int64_t row = 1; row <= damaged.lastRow(); ++row) {
        DamagedStoreReader::Read read = damaged.read(row);
        if (read.missing) continue;
        if (!read.found) {
            if (damaged.known(row)) ++rescue.unreadable;
            continue;
        }
        batch.push_back(std::move(read));
        if (static_cast<int>(batch.size()) == kNotesPerSave) save();
    }
    if (!batch.empty()) save();
    platform::logInfo("A new note store was made at " + path + "; notes read from the damaged one: " +
                      std::to_string(rescue.moved) + ", notes that could not be read: " +
                      std::to_string(rescue.unreadable) + ", notes read that could not be saved: " +
                      std::to_string(rescue.unsaved) + ".");
    return rescue;
}
