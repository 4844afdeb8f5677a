/*
 * Keeps the entries behind the notes a context hands out and answers questions about them, from
 * memory or by small reads of the file. Fetched notes enter through adopt() and inserted ones
 * through track(); both append to tracked_, and slots_ maps a row number to its place there.
 * Removing entries or changing their rows therefore has to end in reindex(). Edits are found by
 * comparing a note with its saved values, while unsaved_ separately lists entries whose write
 * failed. Raising shape_ makes a listing in parts start over.
 */
#include "store/note_context.h"

#include "store/body_chunks.h"
#include "store/note_context_entries.h"
#include "store/note_rows.h"
#include "store/note_writer.h"
#include "store/search_copies.h"
#include "store/sqlite_db.h"

#include <algorithm>
#include <functional>

using store_detail::Connection;

NoteContext::NoteContext(std::shared_ptr<Connection> connection,
                         std::shared_ptr<store_detail::NoteTextCache> cache)
    : connection_(std::move(connection)), cache_(std::move(cache)) {}

NotePtr NoteContext::track(Note&& note, std::int64_t row) {
    ++shape_;
    auto tracked = std::make_shared<Tracked>();
    tracked->note = std::move(note);
    tracked->row = row;
    // With row 0 the saved values stay at their defaults, and row 0 itself is what marks the note
    // as still to be inserted.
    if (row != 0) tracked->saved = store_detail::SavedNote(tracked->note);
    tracked_.push_back(tracked);
    // Shares ownership of the whole entry while pointing at its note, so a caller's note outlives
    // its removal from tracked_.
    return NotePtr(tracked, &tracked->note);
}

// Unlike track(), leaves shape_ alone, so notes made by a listing's own part or read ahead do not
// restart that listing. The returned reference points into tracked_ and holds only until that
// vector next changes.
const std::shared_ptr<NoteContext::Tracked>& NoteContext::adopt(Note&& note, std::int64_t row,
                                                                std::int64_t revision) {
    // New notes go into blocks shared by their pointers: one allocation per
    // few thousand notes instead of one per note. A block never grows past
    // its reserve, so pointers into it stay valid.
    constexpr size_t kBlockSize = 4096;
    // A block is freed when its last pointer goes, so a single note still held keeps up to 4096
    // entries in memory.
    if (!block_ || block_->size() == kBlockSize) {
        block_ = std::make_shared<std::vector<Tracked>>();
        block_->reserve(kBlockSize);
        std::erase_if(blocks_, [](const auto& block) { return block.expired(); });
        blocks_.push_back(block_);
    }
    Tracked& tracked = block_->emplace_back(std::move(note), row, revision);
    tracked_.push_back(std::shared_ptr<Tracked>(block_, &tracked));
    if (Slot* slot = slotOf(row)) slot->entry = static_cast<std::uint32_t>(tracked_.size());
    return tracked_.back();
}

// May grow the table, which invalidates Slot pointers obtained earlier. Row 1000 in an empty table
// makes 1000 + 1 + 250 = 1251 slots, so rows up to 1250 then fit without another resize.
NoteContext::Slot* NoteContext::slotOf(std::int64_t row) {
    if (row <= 0) return nullptr;
    const auto at = static_cast<size_t>(row);
    if (at >= slots_.size()) slots_.resize(at + 1 + at / 4);
    return &slots_[at];
}

// Never grows the table: a row beyond its end is simply not held. Entries are stored as index + 1,
// so 1 means tracked_[0] and 0 means none.
const std::shared_ptr<NoteContext::Tracked>* NoteContext::held(std::int64_t row) const {
    if (row <= 0 || static_cast<size_t>(row) >= slots_.size()) return nullptr;
    const std::uint32_t entry = slots_[static_cast<size_t>(row)].entry;
    return entry ? &tracked_[entry - 1] : nullptr;
}

// Clears only the entry numbers; the fetch marks stay, as they tell which rows the latest fetch
// listed.
void NoteContext::reindex() {
    ++shape_;
    for (Slot& slot : slots_) slot.entry = 0;
    for (size_t i = 0; i < tracked_.size(); ++i)
        if (Slot* slot = slotOf(tracked_[i]->row)) slot->entry = static_cast<std::uint32_t>(i + 1);
}

// The unsaved_ test comes before the comparison because an entry can be awaiting a write even when
// its columns equal the saved ones.
bool NoteContext::hasChange(const Tracked& tracked) const {
    return tracked.deleted || std::find(unsaved_.begin(), unsaved_.end(), &tracked) != unsaved_.end() ||
           store_detail::changedColumns(tracked.saved, tracked.note) != 0;
}

std::vector<NotePtr> NoteContext::unsavedNotes() const {
    std::vector<NotePtr> notes;
    for (const auto& tracked : tracked_)
        if (!tracked->deleted && std::find(unsaved_.begin(), unsaved_.end(), tracked.get()) != unsaved_.end())
            notes.emplace_back(tracked, &tracked->note);
    return notes;
}

bool NoteContext::heldInFile(const NotePtr& note) const {
    for (const Tracked* tracked : unsaved_)
        if (&tracked->note == note.get()) return tracked->row != 0;
    return false;
}

// Relies on the fetch just finished having marked the slot of each row it listed with fetches_.
// After a filtered fetch, notes that merely failed to match would look gone.
void NoteContext::forgetGone() {
    bool gone = false;
    for (const Slot& slot : slots_) {
        if (slot.entry == 0 || slot.fetch == fetches_) continue;
        gone = true;
        break;
    }
    if (!gone) return;
    // Still referenced by notes handed out earlier, which stay valid.
    std::erase_if(tracked_, [this](const std::shared_ptr<Tracked>& tracked) {
        // Inserted notes have no slot to be marked, so they are kept whatever the fetch listed.
        if (tracked->row == 0) return false;
        const Slot* slot = slotOf(tracked->row);
        // Keeping changed entries also keeps the raw pointers in unsaved_ valid, since hasChange()
        // is true for those.
        return slot->fetch != fetches_ && !hasChange(*tracked);
    });
    reindex();
}

// Defined here, where Listing is a complete type, as the unique_ptr to it requires.
NoteContext::~NoteContext() = default;

// A note deleted here but not yet saved still counts through its row in the file; an id changed
// here appears in both its stored and its new form.
std::optional<QSet<QString>> NoteContext::knownIds(StoreError* error) {
    QSet<QString> ids;
    if (!store_detail::selectIds(*connection_, &ids, error)) return std::nullopt;
    for (const auto& tracked : tracked_)
        if (!tracked->deleted && tracked->note.id) ids.insert(*tracked->note.id);
    return ids;
}

bool NoteContext::foldPendingSearchCopies(StoreError* error) {
    return store_detail::refreshSearchCopies(*connection_, error);
}

std::optional<bool> NoteContext::storesId(const QString& id, StoreError* error) {
    std::int64_t row = 0, revision = 0;
    if (!findById(id, &row, &revision, error)) return std::nullopt;
    return row != 0;
}

std::optional<std::optional<Note>> NoteContext::readStored(const QString& id, StoreError* error) {
    // The row and its chunks as one state of the file.
    store_detail::ReadTransaction transaction(*connection_, error);
    if (!transaction.ok()) return std::nullopt;
    store_detail::Statement select(*connection_,
                                   "SELECT row, pinned, created_at, modified_at, language, title, body FROM note "
                                   "WHERE id = ?1 ORDER BY row LIMIT 1",
                                   error);
    if (!select.ok()) return std::nullopt;
    select.bind(1, std::optional<QString>(id));
    StoreError failure;
    if (!select.step(&failure)) {
        // step() returns false both at the end of the rows and on an error; an empty description
        // means that no row was found.
        if (failure.description.empty()) return std::optional<Note>();
        if (error) *error = failure;
        return std::nullopt;
    }
    Note note;
    note.id = id;
    note.pinned = select.integer(1) != 0;
    note.createdAt = select.real(2);
    note.modifiedAt = select.real(3);
    note.language = select.text(4);
    note.title = select.text(5);
    std::optional<QString> body = select.text(6);
    // A null body column may mean the text is kept in chunks, so they are tried before the body is
    // taken as absent.
    if (!body && !store_detail::readChunks(*connection_, select.integer(0), &body, error)) return std::nullopt;
    note.body = NoteBody(std::move(body));
    return note;
}

NotePtr NoteContext::insertNew() { return track(Note(), 0); }

// Only sets a flag: the entry stays in tracked_ so that a save can still find its row.
void NoteContext::deleteNote(const NotePtr& note) {
    ++shape_;
    for (const auto& tracked : tracked_)
        if (&tracked->note == note.get()) tracked->deleted = true;
}

// A note inserted and deleted again before any save counts as no change, as the file never had it.
bool NoteContext::hasChanges() const {
    for (const auto& tracked : tracked_) {
        if (tracked->row == 0) {
            if (!tracked->deleted) return true;
        } else if (tracked->deleted || store_detail::changedColumns(tracked->saved, tracked->note)) {
            return true;
        }
    }
    return false;
}

// Returns null for a note this context has let go, even while its block is still alive.
NoteContext::Tracked* NoteContext::entryOf(const Note* note) const {
    // A fetched note lies in one of the blocks: its place there is its
    // address, and its row says whether the entry is still held. Walking
    // every entry would cost a save of one note as much as 100,000 notes.
    const std::less<const void*> before;
    // std::less gives a total order even for pointers into different blocks, which the built-in <
    // does not promise.
    for (const auto& held : blocks_) {
        const std::shared_ptr<std::vector<Tracked>> block = held.lock();
        if (!block || block->empty() || before(note, block->data()) || !before(note, block->data() + block->size()))
            continue;
        // The division drops the note's offset within its entry; the address check that follows
        // rejects a pointer that is not exactly that entry's note.
        const auto at = static_cast<size_t>(reinterpret_cast<const char*>(note) -
                                            reinterpret_cast<const char*>(block->data())) / sizeof(Tracked);
        Tracked* entry = &(*block)[at];
        const std::shared_ptr<Tracked>* tracked = &entry->note == note ? this->held(entry->row) : nullptr;
        return tracked && tracked->get() == entry ? entry : nullptr;
    }
    // Inserted here: among the last entries.
    for (auto tracked = tracked_.rbegin(); tracked != tracked_.rend(); ++tracked)
        if (&(*tracked)->note == note) return tracked->get();
    return nullptr;
}

// Keeps each entry in the list once, however many times its save fails.
void NoteContext::markUnsaved(Tracked* tracked) {
    if (std::find(unsaved_.begin(), unsaved_.end(), tracked) == unsaved_.end()) unsaved_.push_back(tracked);
}

// Returns false only on a read error; an id not found gives true with *row 0 and leaves *revision
// untouched. If several rows share the id, the lowest row is taken, as in readStored().
bool NoteContext::findById(const QString& id, std::int64_t* row, std::int64_t* revision, StoreError* error,
                           std::optional<double>* modifiedAt) {
    store_detail::Statement select(
        *connection_, "SELECT row, revision, modified_at FROM note WHERE id = ?1 ORDER BY row LIMIT 1", error);
    if (!select.ok()) return false;
    select.bind(1, std::optional<QString>(id));
    *row = 0;
    if (modifiedAt) *modifiedAt = std::nullopt;
    StoreError failure;
    if (select.step(&failure)) {
        *row = select.integer(0);
        *revision = select.integer(1);
        if (modifiedAt) *modifiedAt = select.real(2);
        return true;
    }
    if (failure.description.empty()) return true;
    if (error) *error = failure;
    return false;
}
