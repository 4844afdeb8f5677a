#include "app/notes/store_file_watcher.h"

#include "platform/log.h"

StoreFileWatcher::StoreFileWatcher(NoteStoreContainer& store, platform::TimerService& timers, Handle handle)
    : store_(store), handle_(std::move(handle)), every_(timers.every(kEvery, [this] { check(); })) {}

StoreFileWatcher::~StoreFileWatcher() = default;

void StoreFileWatcher::check() {
    StoreError error;
    NoteStoreContainer::FileEvent event = store_.followFile(&error, noteBeingEdited);
    if (event.kind != NoteStoreContainer::FileEvent::None) {
        lastProblem_.clear();
        took(std::move(event));
        return;
    }
    if (error.description.empty() || error.description == lastProblem_) return;
    lastProblem_ = error.description;
    platform::logWarning("The note store's file changed and could not be followed yet: " + error.description);
}

void StoreFileWatcher::took(NoteStoreContainer::FileEvent event) {
    const QString notice = describe(event, store_.path());
    platform::logWarning(notice.toStdString());
    handle_(std::move(event), notice);
}

QString StoreFileWatcher::describe(const NoteStoreContainer::FileEvent& event, const std::string& storePath) {
    using Event = NoteStoreContainer::FileEvent;
    const QString path = QString::fromStdString(storePath);
    // Where the notes are now, when a link at the path led elsewhere.
    const QString at = event.madeAt.empty() ? path
                                            : QString::fromStdString(event.madeAt) + " (where the link " + path +
                                                  " leads)";
    switch (event.kind) {
    case Event::Removed:
        return (event.folderMade ? "The folder of the note store " + at + " was removed while Quillarium was open. "
                                       "It was made again, with the store in it holding every note shown here."
                                 : "The note store " + at +
                                       " was removed while Quillarium was open. It was made again with every note "
                                       "shown here.");
    case Event::Foreign:
        return "A file that Quillarium cannot use as its note store (" + QString::fromStdString(event.foreign) +
               ") was put at " + at + ". It is kept as it was in " + QString::fromStdString(event.foreignKeptAt) +
               ", and the note store was written again at " + at + " with every note shown here.";
    case Event::Replaced:
        return "Another note store was put at " + at + " while Quillarium was open. Its notes are shown now, " +
               "with what you typed since. The notes shown before are kept in " +
               QString::fromStdString(event.keptAside) + ".";
    default:
        return "The note store's log " + path +
               "-wal was removed while Quillarium was open. The store was opened again; the last changes are "
               "saved again.";
    }
}
