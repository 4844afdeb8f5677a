// The context's list reading: a fetch whole or a part at a time, and the
// reading ahead that prepares the next one.
#include "store/note_context.h"

#include "store/busy_wait.h"
#include "store/note_context_entries.h"
#include "store/note_rows.h"
#include "store/note_store.h"
#include "store/note_text_cache.h"
#include "store/search_copies.h"
#include "store/search_fold.h"

#include <algorithm>
#include <unordered_map>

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
