#include "store/note_context.h"

#include "store/body_chunks.h"
#include "store/busy_wait.h"
#include "store/note_order.h"
#include "store/note_rows.h"
#include "store/note_store.h"
#include "store/note_writer.h"
#include "store/note_text_cache.h"
#include "store/search_copies.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

using store_detail::Connection;

struct NoteContext::Tracked {
    Tracked() = default;
    // As fetched: the saved values are the note's own.
    Tracked(Note&& fetched, std::int64_t row, std::int64_t seen)
        : note(std::move(fetched)), saved(note), row(row), seen(seen) {}
    Note note;
    store_detail::SavedNote saved;  // the values as last read or written
    std::int64_t row = 0;  // 0 while only inserted here
    // The row's revision as this context last read or wrote it; -1 when
    // unknown. A fetch that finds the row at another one reads it anew.
    std::int64_t seen = -1;
    bool deleted = false;
    // This context wrote the row last, so while it is at `seen` it still
    // holds the body `saved` holds: a long body is patched only then.
    bool writtenHere = false;
};

NoteContext::NoteContext(std::shared_ptr<Connection> connection,
                         std::shared_ptr<store_detail::NoteTextCache> cache)
    : connection_(std::move(connection)), cache_(std::move(cache)) {}

NotePtr NoteContext::track(Note&& note, std::int64_t row) {
    ++shape_;
    auto tracked = std::make_shared<Tracked>();
    tracked->note = std::move(note);
    tracked->row = row;
    if (row != 0) tracked->saved = store_detail::SavedNote(tracked->note);
    tracked_.push_back(tracked);
    return NotePtr(tracked, &tracked->note);
}

const std::shared_ptr<NoteContext::Tracked>& NoteContext::adopt(Note&& note, std::int64_t row,
                                                                std::int64_t revision) {
    // New notes go into blocks shared by their pointers: one allocation per
    // few thousand notes instead of one per note. A block never grows past
    // its reserve, so pointers into it stay valid.
    constexpr size_t kBlockSize = 4096;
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

NoteContext::Slot* NoteContext::slotOf(std::int64_t row) {
    if (row <= 0) return nullptr;
    const auto at = static_cast<size_t>(row);
    if (at >= slots_.size()) slots_.resize(at + 1 + at / 4);
    return &slots_[at];
}

const std::shared_ptr<NoteContext::Tracked>* NoteContext::held(std::int64_t row) const {
    if (row <= 0 || static_cast<size_t>(row) >= slots_.size()) return nullptr;
    const std::uint32_t entry = slots_[static_cast<size_t>(row)].entry;
    return entry ? &tracked_[entry - 1] : nullptr;
}

void NoteContext::reindex() {
    ++shape_;
    for (Slot& slot : slots_) slot.entry = 0;
    for (size_t i = 0; i < tracked_.size(); ++i)
        if (Slot* slot = slotOf(tracked_[i]->row)) slot->entry = static_cast<std::uint32_t>(i + 1);
}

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
        if (tracked->row == 0) return false;
        const Slot* slot = slotOf(tracked->row);
        return slot->fetch != fetches_ && !hasChange(*tracked);
    });
    reindex();
}

// Lists the notes of a fetch: a note this context holds comes back as the
// same object.
class NoteContext::Lister final : public store_detail::NoteSink {
public:
    // `fetch`: a fetch done in parts, whose notes are marked as a fetch of
    // their own each time it begins.
    explicit Lister(NoteContext& context, std::uint32_t* fetch = nullptr) : context_(context), fetch_(fetch) {}
    void expect(size_t count) override {
        if (fetch_) *fetch_ = ++context_.fetches_;
        notes.clear();
        notes.reserve(count);
    }
    bool takeHeld(std::int64_t row, std::int64_t revision) override {
        const std::shared_ptr<Tracked>* tracked = context_.held(row);
        if (!tracked) return false;
        // Changed by another process since, and not here: read anew.
        if ((*tracked)->seen != revision && !context_.hasChange(**tracked)) return false;
        list(*tracked);
        return true;
    }
    void take(std::int64_t row, std::int64_t revision, Note&& value) override {
        if (const std::shared_ptr<Tracked>* held = context_.held(row)) {
            Tracked& tracked = **held;
            tracked.note = std::move(value);
            tracked.saved = store_detail::SavedNote(tracked.note);
            tracked.seen = revision;
            tracked.writtenHere = false;
            list(*held);
            return;
        }
        list(context_.adopt(std::move(value), row, revision));
    }
    std::vector<NotePtr> notes;

private:
    void list(const std::shared_ptr<Tracked>& tracked) {
        context_.slotOf(tracked->row)->fetch = context_.fetches_;
        if (!tracked->deleted) notes.push_back(NotePtr(tracked, &tracked->note));
    }
    NoteContext& context_;
    std::uint32_t* fetch_;
};

std::optional<std::vector<NotePtr>> NoteContext::fetch(const QString& searchText,
                                                       StoreError* error) {
    std::unordered_map<std::int64_t, bool> overrides;
    if (!searchText.isEmpty()) {
        // Writes the folded copies the last edits left pending when the lock
        // is free at once; what stays pending is searched as read.
        store_detail::ScopedBusyWait noWait(*connection_, 0);
        StoreError skipped;
        store_detail::refreshSearchCopies(*connection_, &skipped);
        overrides = unsavedMatches(searchText);
    }
    ++fetches_;
    listing_.reset();  // its notes are marked as this fetch's now

    Lister sink(*this);
    if (!store_detail::selectNotes(*connection_, *cache_, searchText, sink, error, overrides.empty() ? nullptr : &overrides))
        return std::nullopt;
    if (searchText.isEmpty()) forgetGone();
    addUnsavedInserts(searchText, sink.notes);
    return std::move(sink.notes);
}

struct NoteContext::Change {
    Tracked* tracked;
    int columns;  // for updates
};

struct NoteContext::Listing {
    Listing(NoteContext& context, const QString& searchText, store_detail::SearchOverrides overrides)
        : lister(context, &fetch), parts(searchText, std::move(overrides)), searchText(searchText) {}
    Lister lister;
    store_detail::PartsListing parts;
    QString searchText;
    std::uint32_t fetch = 0;
    std::uint64_t shape = 0;
    // Saves made here moved rows under it: the notes are taken in the
    // order's order at the end.
    bool followed = false;
};

NoteContext::~NoteContext() = default;

std::optional<bool> NoteContext::fetchPart(size_t rows, const QString& searchText, StoreError* error) {
    // Begun again whenever a part may list what a whole fetch now would
    // not: notes were added, deleted or let go here (another fetch, which
    // marks the notes as its own, drops it). A search tests the notes
    // still to fold as they are read, writing nothing.
    if (!listing_ || listing_->shape != shape_ || listing_->searchText != searchText)
        listing_ = std::make_unique<Listing>(*this, searchText,
                                             searchText.isEmpty() ? store_detail::SearchOverrides()
                                                                  : unsavedMatches(searchText));
    Listing& listing = *listing_;
    const std::optional<bool> done =
        store_detail::listNotesPart(*connection_, *cache_, listing.parts, rows, listing.lister, error);
    listing.shape = shape_;  // the notes made by this part are its own
    if (!done || !*done) return done;
    if (listing.followed && !takeInOrder(listing)) {
        listing_.reset();
        return false;
    }
    if (searchText.isEmpty()) forgetGone();
    addUnsavedInserts(searchText, listing.lister.notes);
    listing.shape = shape_;
    return true;
}

bool NoteContext::takeInOrder(Listing& listing) {
    const std::vector<store_detail::NoteOrder::Row>* known =
        listing.parts.version ? cache_->order().rowsAt(*listing.parts.version) : nullptr;
    if (!known) return false;
    const std::optional<store_detail::MatchingRows>& matching = listing.parts.matching;
    std::vector<NotePtr> notes;
    notes.reserve(listing.lister.notes.size());
    for (const store_detail::NoteOrder::Row& row : *known) {
        if (matching && !matching->has(row.row)) continue;
        const std::shared_ptr<Tracked>* tracked = held(row.row);
        if (!tracked) return false;
        slotOf(row.row)->fetch = fetches_;
        if (!(*tracked)->deleted) notes.emplace_back(*tracked, &(*tracked)->note);
    }
    listing.lister.notes = std::move(notes);
    return true;
}

std::optional<std::vector<store_detail::NoteOrder::Row>> NoteContext::updatedInPlace(
    const std::vector<Change>& changes, const std::vector<std::int64_t>& rows,
    const std::vector<std::int64_t>& revisions) const {
    std::vector<store_detail::NoteOrder::Row> written;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Tracked& tracked = *changes[i].tracked;
        // Rows added, removed or stored anew move the list in ways the order
        // does not follow: it is walked again.
        if (tracked.deleted || changes[i].columns == 0 || rows[i] != tracked.row || revisions[i] < 0)
            return std::nullopt;
        written.push_back({tracked.row, revisions[i], store_detail::NoteOrder::fromDate(tracked.note.createdAt),
                           store_detail::NoteOrder::fromDate(tracked.note.modifiedAt), tracked.note.pinned ? 1 : 0});
    }
    return written;
}

void NoteContext::followOwnWrite(unsigned before, unsigned after,
                                 const std::vector<store_detail::NoteOrder::Row>& written,
                                 const std::vector<Change>& changes) {
    const bool listed = listing_ && listing_->parts.version == before;
    std::vector<store_detail::NoteOrder::Move> moves;
    if (!cache_->order().follow(before, after, written, &moves) || !listed) return;
    store_detail::PartsListing& parts = listing_->parts;
    parts.version = after;
    listing_->followed = true;
    for (const store_detail::NoteOrder::Move& move : moves) {
        // The rows before `next` are the ones listed: one that moved across
        // it is listed (again) or taken in at the end.
        if (move.from < parts.next && move.to >= parts.next)
            --parts.next;
        else if (move.from >= parts.next && move.to < parts.next)
            ++parts.next;
    }
    if (!parts.matching) return;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Note& note = changes[i].tracked->note;
        const std::int64_t row = changes[i].tracked->row;
        const bool match = parts.matching->matches(note.title, note.body.value());
        parts.overrides[row] = match;
        if (parts.matched || row <= parts.matching->readUpTo()) parts.matching->set(row, match);
    }
}

std::vector<NotePtr> NoteContext::takeListed() {
    if (!listing_) return {};
    std::vector<NotePtr> notes = std::move(listing_->lister.notes);
    listing_.reset();
    return notes;
}

namespace {

bool matches(const Note& note, const QByteArray& folded) {
    const auto contains = [&](const std::optional<QString>& text) {
        return text && QByteArrayView(foldForSearch(*text)).contains(folded);
    };
    return contains(note.body.value()) || contains(note.title);
}

}  // namespace

std::unordered_map<std::int64_t, bool> NoteContext::unsavedMatches(const QString& searchText) const {
    std::unordered_map<std::int64_t, bool> result;
    if (unsaved_.empty()) return result;
    const QByteArray folded = foldForSearch(searchText);
    for (const Tracked* tracked : unsaved_)
        if (tracked->row != 0 && !tracked->deleted) result[tracked->row] = matches(tracked->note, folded);
    return result;
}

void NoteContext::addUnsavedInserts(const QString& searchText, std::vector<NotePtr>& notes) const {
    const QByteArray folded = searchText.isEmpty() ? QByteArray() : foldForSearch(searchText);
    for (const auto& tracked : tracked_) {
        if (tracked->row != 0 || tracked->deleted) continue;
        if (std::find(unsaved_.begin(), unsaved_.end(), tracked.get()) == unsaved_.end()) continue;
        if (!searchText.isEmpty() && !matches(tracked->note, folded)) continue;
        NotePtr note(tracked, &tracked->note);
        const auto at = std::upper_bound(notes.begin(), notes.end(), note,
                                         [](const NotePtr& a, const NotePtr& b) { return noteSortsBefore(*a, *b); });
        notes.insert(at, note);
    }
}

bool NoteContext::prepareFetch(StoreError* error) {
    return store_detail::refreshSearchCopies(*connection_, error) &&
           store_detail::prepareNotes(*connection_, *cache_, error);
}

std::optional<bool> NoteContext::prepareFetchPart(size_t rows, StoreError* error) {
    if (!partsBegun_ && !store_detail::refreshSearchCopies(*connection_, error)) return std::nullopt;
    partsBegun_ = true;
    // Makes the notes the next fetch of every note hands out, unlisted till
    // then. A row held here at another revision is left to that fetch, so a
    // note shown changes only with the list that shows it.
    class Premaker final : public store_detail::NoteSink {
    public:
        explicit Premaker(NoteContext& context) : context_(context) {}
        void expect(size_t) override {}
        bool takeHeld(std::int64_t row, std::int64_t) override { return context_.held(row) != nullptr; }
        void take(std::int64_t row, std::int64_t revision, Note&& value) override {
            context_.adopt(std::move(value), row, revision);
        }

    private:
        NoteContext& context_;
    };
    Premaker premaker(*this);
    const std::optional<bool> done = store_detail::prepareNotesPart(*connection_, *cache_, rows, error, &premaker);
    if (done.value_or(true)) partsBegun_ = false;  // the next preparation folds again first
    return done;
}

std::optional<bool> NoteContext::prepareOrderPart(size_t rows, StoreError* error) {
    return store_detail::prepareOrderPart(*connection_, *cache_, rows, error);
}

bool NoteContext::prepareList(StoreError* error) { return store_detail::prepareNotes(*connection_, *cache_, error); }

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
    if (!body && !store_detail::readChunks(*connection_, select.integer(0), &body, error)) return std::nullopt;
    note.body = NoteBody(std::move(body));
    return note;
}

NotePtr NoteContext::insertNew() { return track(Note(), 0); }

void NoteContext::deleteNote(const NotePtr& note) {
    ++shape_;
    for (const auto& tracked : tracked_)
        if (&tracked->note == note.get()) tracked->deleted = true;
}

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

bool NoteContext::save(StoreError* error) {
    std::vector<Tracked*> candidates;
    candidates.reserve(tracked_.size());
    for (const auto& tracked : tracked_) candidates.push_back(tracked.get());
    return saveChanges(candidates, error);
}

std::optional<bool> NoteContext::saveUnlessStored(StoreError* error) {
    unlessStored_ = true;
    const bool saved = save(error);
    unlessStored_ = false;
    if (!saved) return std::nullopt;
    return foundStored_ == 0;
}

NoteContext::Tracked* NoteContext::entryOf(const Note* note) const {
    // A fetched note lies in one of the blocks: its place there is its
    // address, and its row says whether the entry is still held. Walking
    // every entry would cost a save of one note as much as 100,000 notes.
    const std::less<const void*> before;
    for (const auto& held : blocks_) {
        const std::shared_ptr<std::vector<Tracked>> block = held.lock();
        if (!block || block->empty() || before(note, block->data()) || !before(note, block->data() + block->size()))
            continue;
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

bool NoteContext::save(const NotePtr& note, StoreError* error) {
    if (Tracked* tracked = entryOf(note.get())) return saveChanges({tracked}, error);
    return true;
}

bool NoteContext::saveUnsaved(StoreError* error) {
    const std::vector<Tracked*> candidates = unsaved_;
    return saveChanges(candidates, error);
}

std::vector<NoteContext::Change> NoteContext::changesOf(const std::vector<Tracked*>& candidates) const {
    std::vector<Change> changes;
    for (Tracked* tracked : candidates) {
        if (tracked->row == 0) {
            if (!tracked->deleted) changes.push_back({tracked, 0});
        } else if (tracked->deleted) {
            changes.push_back({tracked, 0});
        } else if (const int columns = store_detail::changedColumns(tracked->saved, tracked->note)) {
            changes.push_back({tracked, columns});
        }
    }
    return changes;
}

void NoteContext::holdBack(const NotePtr& note) {
    std::vector<Tracked*> candidates;
    for (const auto& tracked : tracked_)
        if (!note || &tracked->note == note.get()) candidates.push_back(tracked.get());
    for (const Change& change : changesOf(candidates)) markUnsaved(change.tracked);
}

bool NoteContext::saveChanges(const std::vector<Tracked*>& candidates, StoreError* error) {
    // One pass finds the work; a context without changes never opens a
    // transaction.
    const std::vector<Change> changes = changesOf(candidates);
    const auto settled = [this](const Tracked* tracked) {
        std::erase(unsaved_, tracked);
    };
    if (changes.empty()) {
        if (!unsaved_.empty())
            for (Tracked* tracked : candidates) settled(tracked);
        return true;
    }
    // Row numbers of new notes, and of notes stored again, take effect only
    // once the commit holds.
    std::vector<std::int64_t> rows(changes.size(), 0);
    std::vector<std::int64_t> revisions(changes.size(), 0);  // a new row starts at 0
    std::pair<std::optional<unsigned>, std::optional<unsigned>> versions;
    if (!writeChanges(changes, rows, revisions, error, &versions)) {
        // Nothing was written: the changes stay pending, to be written again.
        for (const Change& change : changes)
            if (std::find(unsaved_.begin(), unsaved_.end(), change.tracked) == unsaved_.end())
                unsaved_.push_back(change.tracked);
        return false;
    }

    const std::optional<std::vector<store_detail::NoteOrder::Row>> inPlace =
        versions.first && versions.second ? updatedInPlace(changes, rows, revisions) : std::nullopt;
    bool moved = false;
    lastSaved_.clear();
    for (size_t i = 0; i < changes.size(); ++i) {
        Tracked& tracked = *changes[i].tracked;
        settled(&tracked);
        if (!tracked.deleted) lastSaved_.push_back(&tracked);
        moved = moved || tracked.deleted || (rows[i] != 0 && rows[i] != tracked.row);
        if (rows[i] != 0) tracked.row = rows[i];
        tracked.seen = revisions[i];
        tracked.writtenHere = true;
        tracked.saved = store_detail::SavedNote(tracked.note);
    }
    if (inPlace) followOwnWrite(*versions.first, *versions.second, *inPlace, changes);
    if (moved) {
        std::erase_if(tracked_, [](const std::shared_ptr<Tracked>& tracked) { return tracked->deleted; });
        reindex();
    }
    return true;
}

bool NoteContext::writeChanges(const std::vector<Change>& changes, std::vector<std::int64_t>& rows,
                               std::vector<std::int64_t>& revisions, StoreError* error,
                               std::pair<std::optional<unsigned>, std::optional<unsigned>>* versions) {
    std::vector<store_detail::FoldedTexts> folded(changes.size());
    for (size_t i = 0; i < changes.size(); ++i)
        if (const Note& note = changes[i].tracked->note; changes[i].tracked->row == 0)
            folded[i] = store_detail::foldNewTexts(note.title, note.body);

    foundStored_ = 0;
    store_detail::Transaction transaction(*connection_, error);
    if (!transaction.ok()) return false;
    store_detail::NoteWriter writer(*connection_);
    for (size_t i = 0; i < changes.size(); ++i) {
        Tracked& tracked = *changes[i].tracked;
        if (tracked.row == 0) {
            if (unlessStored_ && tracked.note.id) {
                if (!findById(*tracked.note.id, &rows[i], &revisions[i], error)) return false;
                if (rows[i] != 0) {
                    ++foundStored_;
                    continue;
                }
            }
            if (!writer.insert(tracked.note, folded[i], &rows[i], error)) return false;
        } else if (tracked.deleted) {
            if (!writer.remove(tracked.row, error)) return false;
        } else {
            // What this context last wrote, else what it read the body at.
            revisions[i] = tracked.writtenHere && tracked.seen >= 0 ? tracked.seen : tracked.saved.body().readAtRevision();
            rows[i] = tracked.row;
            if (!writer.update(&rows[i], tracked.note, tracked.saved.body(), changes[i].columns, &revisions[i], error))
                return false;
        }
    }
    // The state it was written over (read by now), and the one its commit
    // made: an order or listing of the first follows it to the second.
    const std::optional<unsigned> before = store_detail::dataVersion(*connection_);
    if (!transaction.commit(error)) return false;
    *versions = {before, store_detail::dataVersion(*connection_)};
    return true;
}

void NoteContext::markUnsaved(Tracked* tracked) {
    if (std::find(unsaved_.begin(), unsaved_.end(), tracked) == unsaved_.end()) unsaved_.push_back(tracked);
}

void NoteContext::keepChangedBodies(const Note* keptOpen) {
    for (const auto& tracked : tracked_)
        if ((hasChange(*tracked) || &tracked->note == keptOpen) && tracked->note.body.isFault())
            tracked->note.body = NoteBody(tracked->note.body.value());
}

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

bool NoteContext::moveToNewFile(StoreError* error, const Note* keptOpen) {
    std::vector<std::shared_ptr<Tracked>> kept;
    std::vector<Tracked*> changed;
    for (const auto& tracked : tracked_) {
        const bool open = &tracked->note == keptOpen && !tracked->deleted;
        if (!hasChange(*tracked) && !open) continue;
        std::int64_t row = 0, revision = -1;
        std::optional<double> stored;
        if (tracked->note.id && !findById(*tracked->note.id, &row, &revision, error, &stored)) return false;
        if (tracked->deleted && row == 0) continue;  // nothing to delete there
        if (!hasChange(*tracked)) {
            // The note being edited, saved already: the file's own copy is
            // kept when it is as new, else what the window shows is written.
            if (row != 0 && stored && (!tracked->note.modifiedAt || *stored >= *tracked->note.modifiedAt)) continue;
        }
        tracked->row = row;
        tracked->seen = -1;
        tracked->writtenHere = false;
        // Nothing of the note is known to be in that file: every field is written.
        tracked->saved = store_detail::SavedNote();
        kept.push_back(tracked);
        changed.push_back(tracked.get());
    }
    tracked_ = std::move(kept);
    unsaved_.clear();
    for (Tracked* tracked : changed) markUnsaved(tracked);
    std::fill(slots_.begin(), slots_.end(), Slot());
    reindex();
    return true;
}

bool NoteContext::relistLostWrites(StoreError* error) {
    store_detail::Statement select(*connection_, "SELECT revision FROM note WHERE row = ?1", error);
    if (!select.ok()) return false;
    for (const auto& tracked : tracked_) {
        if (tracked->row == 0 || !tracked->writtenHere || tracked->deleted) continue;
        select.reset();
        select.bind(1, tracked->row);
        StoreError failure;
        const bool found = select.step(&failure);
        if (!failure.description.empty()) {
            if (error) *error = failure;
            return false;
        }
        // Revisions only grow: a lower one is the file from before that write.
        if (found && select.integer(0) >= tracked->seen) continue;
        if (!found) tracked->row = 0;
        relist(*tracked);
    }
    reindex();
    return true;
}

void NoteContext::rewriteLastSave() {
    for (const auto& tracked : tracked_)
        if (!tracked->deleted && std::find(lastSaved_.begin(), lastSaved_.end(), tracked.get()) != lastSaved_.end())
            relist(*tracked);
    lastSaved_.clear();
}

void NoteContext::relist(Tracked& tracked) {
    // Nothing of the note is known to be in the file: every field is written.
    tracked.seen = -1;
    tracked.writtenHere = false;
    tracked.saved = store_detail::SavedNote();
    markUnsaved(&tracked);
}
