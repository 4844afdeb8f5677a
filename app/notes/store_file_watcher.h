#pragma once
#include "platform/timers.h"
#include "store/note.h"
#include "store/note_store_container.h"

#include <QFileSystemWatcher>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Follows the store's files for the notes window: looks at them when asked
// (before every save and fetch), every second, and at once when the
// store's folder changes (a file removed, moved or put there), has the container follow
// what it finds (a removed or replaced file, a link, a removed folder, a
// foreign file), and hands each event, with what to tell the user, to the
// window once. A change that cannot be followed yet is logged once, and
// told once unless another program's lock is the cause. Until it is
// followed, notFollowed() says why.
class StoreFileWatcher {
public:
    static constexpr double kEvery = 1.0;

    using Handle = std::function<void(NoteStoreContainer::FileEvent event, const QString& notice)>;
    StoreFileWatcher(NoteStoreContainer& store, platform::TimerService& timers, Handle handle);
    ~StoreFileWatcher();
    StoreFileWatcher(const StoreFileWatcher&) = delete;
    StoreFileWatcher& operator=(const StoreFileWatcher&) = delete;

    // The note the window edits: it stays open through a switch of file.
    std::function<NotePtr()> noteBeingEdited;

    void check();
    // Why the open file is not the store at the path and could not be
    // followed yet; none while it is (or was followed). Saves into it would
    // not be saved where the user looks: they wait until this ends.
    const std::optional<StoreError>& notFollowed() const { return notFollowed_; }
    // Called when notFollowed() begins, changes or ends.
    std::function<void()> onNotFollowedChanged;
    // An event the container found another way (opening it again after an
    // I/O fault), handed on as one found here.
    void took(NoteStoreContainer::FileEvent event);

    // What the user is told of an event at the store's `path`.
    static QString describe(const NoteStoreContainer::FileEvent& event, const std::string& path);
    // What the user is told of a change that cannot be followed yet.
    static QString cannotFollow(const StoreError& error, const std::string& path);
    // The same for notFollowed(), or what the step under way does.
    QString notFollowedInWords() const;

private:
    NoteStoreContainer& store_;
    Handle handle_;
    std::unique_ptr<platform::TimerHandle> every_;
    QFileSystemWatcher folders_;
    // The store's folder, and where a link at the path leads: a folder made
    // again is watched again.
    void watchFolders();
    std::string lastProblem_;  // logged once until it changes
    std::optional<StoreError> notFollowed_;
    // Told to the keeper's thread: the watcher is there while it is held.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    void setNotFollowed(std::optional<StoreError> error);
};
