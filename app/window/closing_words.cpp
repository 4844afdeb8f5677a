/*
 * Builds the sentence and the verdict that MainWindow::closeEvent puts into its alert, from the
 * state of the store and of the kept-changes file. While storeAway() is false, that file alone
 * decides. Otherwise an ending about the latest changes is built first, then joined to one of
 * three sentences about the notes shown: a copy exists, a write is under way, or neither.
 */
#include "app/window/closing_words.h"

#include "app/notes/note_store_access.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/unsaved_changes_file.h"

namespace {

std::string temporaryNote(const UnsavedChangesFile& kept) {
    return kept.isTemporary() ? ", a folder emptied when the computer restarts," : "";
}

}  // namespace

ClosingWords closingWords(const NoteStoreAccess& store) {
    const UnsavedChangesFile& kept = store.keptChanges();
    // A failed write leaves the file named before holding older words.
    const std::string older =
        kept.path().isEmpty() ? std::string()
                              : " (" + kept.path().toStdString() + " holds them as they were before the last change)";
    // Also true when the file has neither a path nor a reason for failing: there is no loss to
    // report, and the ending below is a plain full stop.
    const bool typedKept = kept.holdsLatest() || (kept.path().isEmpty() && kept.why().isEmpty());
    if (!store.storeAway()) {
        if (kept.holdsLatest())
            return {"If you close now, they are kept in " + kept.path().toStdString() + temporaryNote(kept) +
                        " and saved into the note store the next time Quillarium starts and can write it.",
                    true};
        return {"They could not be kept in a file either: " + kept.whyInWords().toStdString() + older +
                    ". If you close now, they are lost.",
                false};
    }
    const std::string latest =
        kept.holdsLatest() ? "; your latest changes are kept in " + kept.path().toStdString() + temporaryNote(kept) +
                                 " and saved then too."
        : typedKept ? "."
                    : "; your latest changes could not be kept in a file (" + kept.whyInWords().toStdString() + ")" +
                          older + ", and are lost.";
    // The copy alone does not make closing safe: if the latest changes could not be kept, the
    // verdict is still false.
    if (const std::optional<std::string> copy = store.store().keptCopy())
        return {"If you close now, every note shown here stays in " + *copy +
                    ", a copy of the note store that the next start of Quillarium adds to the note store" + latest,
                typedKept};
    // A step under way for the first time (not one tried again after a
    // failure, which keeps its cause).
    if (store.store().followStepUnderWay() && store.fileWatcher().notFollowed()->busy())
        return {"Quillarium is writing them at the note store's path now. If you close now, the window closes at "
                "once and Quillarium ends once that is done" + latest,
                typedKept};
    // False even when the kept file holds the latest changes, because the notes shown have no
    // copy.
    return {"No copy of the notes shown could be kept anywhere either. If you close now, Quillarium tries once more "
            "as it ends; where that fails, they are lost" + latest,
            false};
}
