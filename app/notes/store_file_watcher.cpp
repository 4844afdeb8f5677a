/*
 * Has the container follow its file on disk and turns each answer into a notice for the window, a
 * logged problem or silence. The timer, a folder change and the end of a step on the keeper's
 * thread all lead to check(). An event goes through took(), which words it with describe() and
 * hands it on. A failure is kept in notFollowed_, which tells others why the file is not followed,
 * and in lastProblem_, which keeps the same problem from being logged at every look. A look that
 * finds neither event nor error clears both.
 */
#include "app/notes/store_file_watcher.h"

#include "platform/log.h"
#include "store/kept_aside_file.h"
#include "store/store_fault.h"
#include "store/store_files.h"

#include <QCoreApplication>
#include <QFileInfo>

StoreFileWatcher::StoreFileWatcher(NoteStoreContainer& store, platform::TimerService& timers, Handle handle)
    : store_(store), handle_(std::move(handle)), every_(timers.every(kEvery, [this] { check(); })) {
    // Only the time of the copy is at risk after a removal, not a second.
    watchFolders();
    QObject::connect(&folders_, &QFileSystemWatcher::directoryChanged, &folders_, [this] {
        check();
        // Comes after check(), which may have made a removed folder again: QFileSystemWatcher
        // stops watching a directory once it is removed, so it has to be added anew.
        watchFolders();
    });
    // A step of the store's keeper ended on its thread: taken up on this one
    // at once, not at the next look.
    store_.setFollowStepEnded([alive = std::weak_ptr<bool>(alive_), this] {
        // This part runs on the keeper's thread, so it touches no member of the watcher and only
        // posts to the application's event loop. Without an application there is no loop to post
        // to.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application,
            [alive, this] {
                // The watcher holds the one lasting reference to the flag, so a call still queued
                // when the watcher goes does nothing. The lock does not keep the watcher itself
                // alive: it has to be destroyed on the application's thread, where this runs.
                if (alive.lock()) check();
            },
            Qt::QueuedConnection);
    });
}

StoreFileWatcher::~StoreFileWatcher() = default;

void StoreFileWatcher::watchFolders() {
    const std::string& path = store_.path();
    const std::string target = store_detail::linkTarget(path);
    QStringList folders;
    for (const std::string& file : {path, target}) {
        const QString folder = QString::fromStdString(store_detail::folderOf(file));
        // Checked against the list being built and against what is watched already, so a path and
        // a link target in the same folder add it once, and a repeated call adds nothing. A folder
        // that does not exist is left for a later call.
        if (!folders.contains(folder) && !folders_.directories().contains(folder) && QFileInfo(folder).isDir())
            folders << folder;
    }
    // QFileSystemWatcher prints a warning when it is given an empty list.
    if (!folders.isEmpty()) folders_.addPaths(folders);
}

void StoreFileWatcher::check() {
    StoreError error;
    NoteStoreContainer::FileEvent event = store_.followFile(&error, noteBeingEdited);
    if (event.kind != NoteStoreContainer::FileEvent::None) {
        // Cleared before the event is handed on, so the handler already sees the file as followed,
        // and the same problem coming back later is logged afresh.
        lastProblem_.clear();
        setNotFollowed(std::nullopt);
        took(std::move(event));
        return;
    }
    if (error.description.empty()) {
        lastProblem_.clear();
        setNotFollowed(std::nullopt);
        return;
    }
    // Set before the return below, so notFollowed() gives the reason also while a step runs or
    // when the problem was logged before.
    setNotFollowed(error);
    // Being written again on the keeper's thread: nothing to tell yet.
    if (store_.followStepUnderWay() || error.description == lastProblem_) return;
    // Remembered only here, past the return: a problem first seen while a step runs does not count
    // as logged, and is told if it is still there once the step has ended.
    lastProblem_ = error.description;
    platform::logWarning("The note store's file changed and could not be followed yet: " + error.description);
    // Another program's lock passes by itself; anything else the user is
    // told once, until it changes.
    if (!error.busy()) handle_({}, cannotFollow(error, store_.path()));
}

void StoreFileWatcher::setNotFollowed(std::optional<StoreError> error) {
    // Compared before the move overwrites the old value. None to "locked" is a change and "locked"
    // to "locked" is not; an error that differs only in its other fields calls nobody. The
    // description is read only when both hold a value.
    const bool changed = error.has_value() != notFollowed_.has_value() ||
                         (error && error->description != notFollowed_->description);
    notFollowed_ = std::move(error);
    // Called after the new value is stored, so the callback reads the current state.
    if (changed && onNotFollowedChanged) onNotFollowedChanged();
}

QString StoreFileWatcher::cannotFollow(const StoreError& error, const std::string& storePath) {
    const QString path = QString::fromStdString(storePath);
    return "The note store " + path + " changed on disk while Quillarium was open, and cannot be written there yet: " +
           QString::fromStdString(describeStepFault(error, storePath)) +
           ". Every note shown here is kept open with what you type, and written there once it can be.";
}

QString StoreFileWatcher::notFollowedInWords() const {
    // A step under way is told as what it does now, whatever it was doing
    // when it was first told (it judges the file before it merges): nothing
    // failed.
    const std::string doing = store_.followStepDoing();
    // Without a kept error the text is empty, even while a step runs. With an error and no step it
    // is the failure; with both, it is what the step is doing.
    if (doing.empty() || !notFollowed_)
        return notFollowed_ ? cannotFollow(*notFollowed_, store_.path()) : QString();
    return "The note store " + QString::fromStdString(store_.path()) + " changed on disk while Quillarium was open: " +
           QString::fromStdString(doing) +
           ". Every note shown here stays open with what you type, and is saved there once that is done.";
}

void StoreFileWatcher::took(NoteStoreContainer::FileEvent event) {
    // Worded before the event is moved into the handler, which would leave its strings
    // unspecified.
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
    case Event::Merged: {
        // How many of the notes shown here the other file did not have: 3 reads as "(3 it lacked)"
        // for a copy and "(3 notes it lacked)" for a new store.
        const QString lacked = QString::number(event.merged);
        const QString merged =
            event.sharedNotes
                ? "A note store holding notes shown here (a copy of it, such as a backup) was put at " + at +
                      " while Quillarium was open. Every note shown here was merged into it (" + lacked +
                      " it lacked), and its own notes were kept: notes deleted here since it was copied show "
                      "again. Where both held a note, the later text is kept and the other is a note of its own"
                : "The note store " + at + " was removed while Quillarium was open, and another program made a new "
                      "one there. Every note shown here was added to it (" + lacked + " notes it lacked)";
        // Both texts above stop without a full stop, because either one or the clause on notes
        // that did not read back is added here.
        return merged + (event.keptAside.empty() ? QStringLiteral(".")
                                                 : ", but some did not read back from it (" +
                                                       QString::fromStdString(event.cause) +
                                                       "): every note shown before is also kept in " +
                                                       QString::fromStdString(event.keptAside) + ".");
    }
    // Names madeAt and the link separately instead of using `at`, which would repeat the link in
    // the same sentence.
    case Event::KeptBesideLink:
        return "The note store " + QString::fromStdString(event.madeAt) + ", where the link " + path +
               " leads, was removed while Quillarium was open and cannot be written there again: " +
               QString::fromStdString(event.cause) + ". Every note shown here is kept in " +
               QString::fromStdString(event.keptAside) +
               ", and what you type is saved there. To go on with these notes, move that file to " +
               QString::fromStdString(event.madeAt) + " once it can be written, or in place of the link.";
    // Any kind without a case above gets the words about the removed log, so a new kind needs its
    // own case. check() does not pass None on.
    default:
        return "The note store's log " + path +
               "-wal was removed while Quillarium was open. The store was opened again; the last changes are "
               "saved again.";
    }
}
