#include "store/note_context.h"

#include "store/note_rows.h"
#include "store/sqlite_db.h"

#include <algorithm>

using store_detail::Connection;

struct NoteContext::Tracked {
    NotePtr note;
    std::int64_t row = 0;  // 0 while only inserted here
    Note saved;            // the values as last read or written
    bool deleted = false;
};

NoteContext::NoteContext(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

NoteContext::~NoteContext() = default;

NoteContext::Tracked* NoteContext::track(const NotePtr& note, std::int64_t row) {
    auto tracked = std::make_unique<Tracked>();
    tracked->note = note;
    tracked->row = row;
    if (row != 0) tracked->saved = *note;
    Tracked* raw = tracked.get();
    tracked_.push_back(std::move(tracked));
    if (row != 0) byRow_.emplace(row, raw);
    return raw;
}

std::optional<std::vector<NotePtr>> NoteContext::fetch(const QString& searchText,
                                                       StoreError* error) {
    std::vector<store_detail::NoteRow> rows;
    if (!store_detail::selectNotes(*connection_, searchText, &rows, error)) return std::nullopt;
    std::vector<NotePtr> notes;
    notes.reserve(rows.size());
    for (auto& row : rows) {
        // A note this context already holds comes back as the same object.
        if (auto found = byRow_.find(row.row); found != byRow_.end()) {
            if (!found->second->deleted) notes.push_back(found->second->note);
            continue;
        }
        auto note = std::make_shared<Note>(std::move(row.note));
        track(note, row.row);
        notes.push_back(std::move(note));
    }
    return notes;
}

std::optional<QSet<QString>> NoteContext::knownIds(StoreError* error) {
    QSet<QString> ids;
    if (!store_detail::selectIds(*connection_, &ids, error)) return std::nullopt;
    for (const auto& tracked : tracked_)
        if (!tracked->deleted && tracked->note->id) ids.insert(*tracked->note->id);
    return ids;
}

void NoteContext::insert(const NotePtr& note) {
    if (!note) return;
    for (const auto& tracked : tracked_)
        if (tracked->note == note) return;
    track(note, 0);
}

void NoteContext::deleteNote(const NotePtr& note) {
    for (const auto& tracked : tracked_)
        if (tracked->note == note) tracked->deleted = true;
}

bool NoteContext::hasChanges() const {
    for (const auto& tracked : tracked_) {
        if (tracked->row == 0) {
            if (!tracked->deleted) return true;
        } else if (tracked->deleted || store_detail::changedColumns(tracked->saved, *tracked->note)) {
            return true;
        }
    }
    return false;
}

bool NoteContext::save(StoreError* error) {
    if (!hasChanges()) return true;
    store_detail::Transaction transaction(*connection_, error);
    if (!transaction.ok()) return false;
    store_detail::NoteWriter writer(*connection_);
    // Row numbers of new notes take effect only once the commit holds.
    std::vector<std::pair<Tracked*, std::int64_t>> newRows;
    for (const auto& tracked : tracked_) {
        if (tracked->row == 0) {
            if (tracked->deleted) continue;
            std::int64_t row = 0;
            if (!writer.insert(*tracked->note, &row, error)) return false;
            newRows.emplace_back(tracked.get(), row);
        } else if (tracked->deleted) {
            if (!writer.remove(tracked->row, error)) return false;
        } else if (const int columns = store_detail::changedColumns(tracked->saved, *tracked->note)) {
            if (!writer.update(tracked->row, *tracked->note, columns, error)) return false;
        }
    }
    if (!transaction.commit(error)) return false;

    for (auto& [tracked, row] : newRows) {
        tracked->row = row;
        byRow_.emplace(row, tracked);
    }
    std::erase_if(tracked_, [this](const std::unique_ptr<Tracked>& tracked) {
        if (!tracked->deleted) return false;
        byRow_.erase(tracked->row);
        return true;
    });
    for (const auto& tracked : tracked_) tracked->saved = *tracked->note;
    return true;
}
