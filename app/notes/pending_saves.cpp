/*
 * Gathers the unsaved notes of the waiting contexts into one list of changes and has a writer put
 * that list in a file, at once or on the writer's thread. Either way toldKept() takes the outcome:
 * it logs what changed, lets earlier runs' files go when that is allowed, and then calls
 * onKeptChanged.
 */
#include "app/notes/pending_saves.h"

#include "app/notes/unsaved_changes_writer.h"
#include "platform/log.h"
#include "store/codable_note.h"
#include "store/note_context.h"

#include <algorithm>

PendingSaves::PendingSaves(const std::string& storePath)
    : writer_(std::make_unique<UnsavedChangesWriter>(storePath)) {
    // The callback holds a bare `this`, which stays right because this object owns the writer and
    // cannot be copied.
    writer_->onWritten = [this](const QString& pathBefore, const QString& whyBefore) {
        toldKept(pathBefore, whyBefore);
    };
}

PendingSaves::~PendingSaves() = default;

void PendingSaves::add(const std::shared_ptr<NoteContext>& context) {
    // A context added twice keeps its first place, so its notes are not listed twice in the file.
    if (std::find(contexts_.begin(), contexts_.end(), context) == contexts_.end()) contexts_.push_back(context);
}

const UnsavedChangesFile& PendingSaves::kept() const { return writer_->file(); }

bool PendingSaves::keptShows(bool lastResort) const { return writer_->shows(unsavedChanges(), lastResort); }

std::vector<UnsavedChangesFile::Change> PendingSaves::unsavedChanges() const {
    std::vector<UnsavedChangesFile::Change> changes;
    for (const auto& context : contexts_)
        for (const NotePtr& note : context->unsavedNotes())
            changes.push_back({CodableNote::init(*note), context->heldInFile(note)});
    return changes;
}

void PendingSaves::keepNow(bool lastResort) {
    // Copied before the write, because toldKept() compares them with what the file says after it.
    const QString before = writer_->file().path(), failedBefore = writer_->file().why();
    writer_->keepNow(unsavedChanges(), lastResort);
    toldKept(before, failedBefore);
}

void PendingSaves::keepSoon(bool lastResort, std::function<void()> then) {
    writer_->keepSoon(unsavedChanges(), lastResort, std::move(then));
}

void PendingSaves::toldKept(const QString& pathBefore, const QString& whyBefore) {
    const UnsavedChangesFile& kept = writer_->file();
    if (kept.why().isEmpty()) {
        // Writing to the same path again logs nothing; only a first or a different path does.
        if (!kept.path().isEmpty() && kept.path() != pathBefore)
            platform::logInfo("The unsaved changes are kept in " + kept.path().toStdString() +
                              (kept.isTemporary() ? ", a folder emptied when the computer restarts," : "") +
                              " until the note store takes them.");
        // Reached only when the write left no failure: after a failed one, the earlier files may
        // hold the only copy on disk.
        releaseTakenUp();
    } else if (kept.why() != whyBefore) {
        platform::logWarning("The unsaved changes could not be kept in a file (" + kept.why().toStdString() +
                             "): they are only in memory until the note store takes them.");
    }
    if (onKeptChanged) onKeptChanged();
}

bool PendingSaves::takeUpEarlier(NoteContext& context, const EarlierRunsChanges::StoredNotes& stored) {
    return earlierRuns_.takeUp(writer_->file(), context, stored);
}

void PendingSaves::releaseTakenUp() {
    // Until this run's file holds them, the files are all there is.
    if (!contexts_.empty() && writer_->file().path().isEmpty()) return;
    // With no context waiting, no file of this run is named; otherwise the path says where the
    // changes are held now.
    earlierRuns_.release(contexts_.empty() ? QString() : writer_->file().path());
}
