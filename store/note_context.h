#pragma once
#include "store/note.h"
#include "store/note_order.h"
#include "store/store_error.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store_detail {
class Connection;
class NoteTextCache;
}

// A unit of work over the note store: the notes fetched into it, and the
// ones inserted, changed and deleted since. Nothing reaches the file before
// save(); nothing of other contexts or processes shows until the next fetch.
// Used from one thread only.
class NoteContext {
public:
    NoteContext(std::shared_ptr<store_detail::Connection> connection,
                std::shared_ptr<store_detail::NoteTextCache> cache);
    ~NoteContext();
    NoteContext(const NoteContext&) = delete;
    NoteContext& operator=(const NoteContext&) = delete;

    // All notes, pinned first, then newest modifiedAt first. A non-empty
    // searchText keeps the notes whose title or body contains it, ignoring
    // case and diacritics. A note fetched earlier into this context comes
    // back as the same object: with its unsaved changes, else with what the
    // store holds now when another process changed it since; notes deleted
    // here and not yet saved are left out, notes inserted and not yet saved
    // are not included. Changes whose save failed are searched and listed as
    // this context holds them, new notes among them. Needs no write lock:
    // texts still waiting to be folded for search are searched as read.
    std::optional<std::vector<NotePtr>> fetch(const QString& searchText, StoreError* error);

    // A fetch of every note done a part at a time, for a list too long to
    // make in one go: each call lists at most `rows` notes (or reads a
    // slice of the order first) in a read of its own. Whether every note is
    // listed (nothing when the store could not be read); takeListed() then
    // hands them over, as fetch(QString()) would list them at that state of
    // the file. A change of the file between parts, another fetch, or a
    // note added, deleted or let go here begins it again.
    // A non-empty searchText lists its matches only, as fetch(searchText):
    // the folded copies are read a part at a time too. A save of a change
    // made here between parts does not begin it again: the notes it wrote
    // are listed where they stand now.
    std::optional<bool> fetchPart(size_t rows, const QString& searchText, StoreError* error);
    std::vector<NotePtr> takeListed();

    // Does ahead of time, while the user pauses, the reading that the next
    // fetch after a change of the store would do: folding edited notes for
    // search, reading the new order and changed texts. Changes nothing a
    // fetch returns.
    bool prepareFetch(StoreError* error);
    // The same a part at a time, each a short read: whether it is done
    // (nothing when the store could not be read). The first part folds
    // what waits for search; the new order is read a slice per part, and
    // each one after reads the texts of at most `rows` notes and makes their notes here,
    // so that the next fetch of every note hands out notes made already.
    std::optional<bool> prepareFetchPart(size_t rows, StoreError* error);
    // The list's order alone read ahead, when the file changed since it
    // was, a slice of about `rows` rows at a time: whether it is done
    // (nothing when the store could not be read). The next fetch's search
    // or list then need not walk it too.
    std::optional<bool> prepareOrderPart(size_t rows, StoreError* error);
    // The reading of the order alone, writing nothing: whether the notes
    // can be listed, asked before anything is written into a file that may
    // be damaged.
    bool prepareList(StoreError* error);

    // Every id in the file, and those of the notes this context holds.
    std::optional<QSet<QString>> knownIds(StoreError* error);
    // Writes the folded search copies that saves left pending, as a
    // search or a pause would, so that a run of saves can take their cost
    // as it goes.
    bool foldPendingSearchCopies(StoreError* error);
    // Whether the file holds a note with `id` (one indexed look-up).
    std::optional<bool> storesId(const QString& id, StoreError* error);
    // The note `id` as the file holds it, its body read whole, without
    // tracking it here (nullopt inside: the file has none). Reads through
    // this connection only: its file may be gone from the path.
    std::optional<std::optional<Note>> readStored(const QString& id, StoreError* error);

    // Marks the note for deletion at the next save.
    void deleteNote(const NotePtr& note);

    bool hasChanges() const;
    // Writes every change in one transaction; on failure nothing is written
    // and the changes stay pending.
    bool save(StoreError* error);
    // Writes the changes of this one note only (the others stay pending):
    // what a keystroke saves, without looking through every fetched note.
    bool save(const NotePtr& note, StoreError* error);
    // Saves as save() does, except that a new note whose id the store holds
    // already is not inserted: looked up inside the save's own write
    // transaction, so a merge committing between a look and the insert
    // never leaves the note twice. Whether every new note was inserted;
    // nothing when the save failed.
    std::optional<bool> saveUnlessStored(StoreError* error);
    // Keeps the changes (of `note` alone when given) to be written later, as
    // a failed save does, without writing them: the file open here is not
    // the store at its path now.
    void holdBack(const NotePtr& note = nullptr);
    // Whether a save failed and left changes to write again.
    bool hasUnsaved() const { return !unsaved_.empty(); }
    // Writes the changes whose save failed, and only those.
    bool saveUnsaved(StoreError* error);
    // The notes whose save failed, deleted ones left out, as held here.
    std::vector<NotePtr> unsavedNotes() const;
    // Whether the file held the row of `note`, one of unsavedNotes(), when
    // this context last read or wrote it (false for a note new here).
    bool heldInFile(const NotePtr& note) const;

    // Reads, while the file they come from is still open, the bodies of
    // notes holding a change, and of `keptOpen` (the note being edited): the
    // note may have to be written whole into another file.
    void keepChangedBodies(const Note* keptOpen = nullptr);
    // The store's file was replaced by another: the notes holding a change
    // are found again there by id (else inserted) and written whole at the
    // next saveUnsaved(); so is `keptOpen` when that file lacks it or holds
    // it older. The others are let go, the next fetch reads them from the
    // new file.
    bool moveToNewFile(StoreError* error, const Note* keptOpen = nullptr);
    // The connection was opened again on the same file, which may have
    // lost the last saves made here (a removed log): notes whose write the
    // file no longer holds are written whole at the next saveUnsaved().
    bool relistLostWrites(StoreError* error);
    // The last save committed into a file that was no longer the store at
    // its path by then (removed during the commit): the notes it wrote are
    // unsaved again, written whole at the next saveUnsaved().
    void rewriteLastSave();

private:
    friend struct Note;  // Note::init inserts through insertNew
    struct Tracked;
    NotePtr insertNew();
    std::shared_ptr<store_detail::Connection> connection_;
    std::shared_ptr<store_detail::NoteTextCache> cache_;
    // Fetched or inserted, in that order. A handed-out NotePtr points into
    // its entry, next to the values last read or written, so looking for
    // changes touches one place per note.
    std::vector<std::shared_ptr<Tracked>> tracked_;
    bool unlessStored_ = false;  // during saveUnlessStored
    bool partsBegun_ = false;    // prepareFetchPart folded what waited
    int foundStored_ = 0;        // new notes it found stored, in the last write
    // Entries whose last save failed; their changes are still pending.
    std::vector<Tracked*> unsaved_;
    // Entries the last save wrote (deleted ones left out); compared by
    // address only, as an entry may be gone since.
    std::vector<const Tracked*> lastSaved_;
    void relist(Tracked& tracked);
    // By row number: the entry's index in tracked_ + 1 (0: none) and the
    // last fetch that listed it. Kept from fetch to fetch, so finding the
    // notes held allocates nothing.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t fetch = 0;
    };
    std::vector<Slot> slots_;
    std::uint32_t fetches_ = 0;

    // A fetch done in parts, while it runs.
    class Lister;
    struct Listing;
    std::unique_ptr<Listing> listing_;
    // Moves on whenever notes are added, deleted or let go here.
    std::uint64_t shape_ = 0;

    struct Change;
    NotePtr track(Note&& note, std::int64_t row);
    // A new entry for a note read at `revision` of `row`.
    const std::shared_ptr<Tracked>& adopt(Note&& note, std::int64_t row, std::int64_t revision);
    // Where adopt() puts the next entries.
    std::shared_ptr<std::vector<Tracked>> block_;
    // Every block adopt() made that a note still holds.
    std::vector<std::weak_ptr<std::vector<Tracked>>> blocks_;
    // The entry a handed-out note points into, while this context holds
    // it; null otherwise.
    Tracked* entryOf(const Note* note) const;
    // The entry of `row`, null when none.
    const std::shared_ptr<Tracked>* held(std::int64_t row) const;
    Slot* slotOf(std::int64_t row);
    // Whether the entry holds something to write.
    bool hasChange(const Tracked& tracked) const;
    // Slots anew after entries left tracked_ or changed rows.
    void reindex();
    // Lets go of fetched notes an unfiltered fetch no longer listed (others
    // deleted them) and that hold no change.
    void forgetGone();
    void markUnsaved(Tracked* tracked);
    // The row of `id`, its revision and its modified_at (nothing when it has
    // none) in the file; row 0 when none.
    bool findById(const QString& id, std::int64_t* row, std::int64_t* revision, StoreError* error,
                  std::optional<double>* modifiedAt = nullptr);
    bool saveChanges(const std::vector<Tracked*>& candidates, StoreError* error);
    std::vector<Change> changesOf(const std::vector<Tracked*>& candidates) const;
    // `versions`: the file's data version before the commit and after it.
    bool writeChanges(const std::vector<Change>& changes, std::vector<std::int64_t>& rows,
                      std::vector<std::int64_t>& revisions, StoreError* error,
                      std::pair<std::optional<unsigned>, std::optional<unsigned>>* versions);
    // After this connection's commit from `before` to `after`: the order
    // read ahead, and a listing in parts at `before`, go on from `after`.
    void followOwnWrite(unsigned before, unsigned after, const std::vector<store_detail::NoteOrder::Row>& written,
                        const std::vector<Change>& changes);
    // The rows a write changed as they stand now, when it only updated
    // rows in place.
    std::optional<std::vector<store_detail::NoteOrder::Row>> updatedInPlace(
        const std::vector<Change>& changes, const std::vector<std::int64_t>& rows,
        const std::vector<std::int64_t>& revisions) const;
    // The listing's notes in the order's order (saves here moved some).
    bool takeInOrder(Listing& listing);
    std::unordered_map<std::int64_t, bool> unsavedMatches(const QString& searchText) const;
    void addUnsavedInserts(const QString& searchText, std::vector<NotePtr>& notes) const;
};
