#pragma once
#include "store/note.h"
#include "store/store_error.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace store_detail {
class Connection;
}

// A unit of work over the note store: the notes fetched into it, and the
// ones inserted, changed and deleted since. Nothing reaches the file before
// save(); nothing of other contexts or processes shows until the next fetch.
// Used from one thread only.
class NoteContext {
public:
    explicit NoteContext(std::shared_ptr<store_detail::Connection> connection);
    ~NoteContext();
    NoteContext(const NoteContext&) = delete;
    NoteContext& operator=(const NoteContext&) = delete;

    // All notes, pinned first, then newest modifiedAt first. A non-empty
    // searchText keeps the notes whose title or body contains it, ignoring
    // case and diacritics. A note fetched earlier into this context comes
    // back as the same object, with its unsaved changes.
    std::optional<std::vector<NotePtr>> fetch(const QString& searchText, StoreError* error);

    // Every id in the file, and those of the notes this context holds.
    std::optional<QSet<QString>> knownIds(StoreError* error);

    void insert(const NotePtr& note);
    // Marks the note for deletion at the next save.
    void deleteNote(const NotePtr& note);

    bool hasChanges() const;
    // Writes every change in one transaction; on failure nothing is written
    // and the changes stay pending.
    bool save(StoreError* error);

private:
    struct Tracked;
    std::shared_ptr<store_detail::Connection> connection_;
    std::vector<std::unique_ptr<Tracked>> tracked_;  // fetched or inserted, in that order
    std::unordered_map<const Note*, Tracked*> byNote_;
    std::unordered_map<std::int64_t, Tracked*> byRow_;

    Tracked* track(const NotePtr& note, std::int64_t row);
};
