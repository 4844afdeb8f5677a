#pragma once
#include "app/notes/earlier_runs_changes.h"
#include "app/notes/unsaved_changes_file.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NoteContext;
class UnsavedChangesWriter;

// The contexts whose changes the store has not taken yet, and the
// unsaved-changes file that holds those changes meanwhile, so that a kill
// loses none of them; with the files earlier runs left, let go of once what
// they held is safe. The window's thread's own.
class PendingSaves {
public:
    explicit PendingSaves(const std::string& storePath);
    ~PendingSaves();
    PendingSaves(const PendingSaves&) = delete;
    PendingSaves& operator=(const PendingSaves&) = delete;

    const std::vector<std::shared_ptr<NoteContext>>& contexts() const { return contexts_; }
    bool empty() const { return contexts_.empty(); }
    void add(const std::shared_ptr<NoteContext>& context);
    // Those whose changes still wait, in order, after a try.
    void keepOnly(std::vector<std::shared_ptr<NoteContext>> still) { contexts_ = std::move(still); }
    void clear() { contexts_.clear(); }

    // Called once the file was written, or could not be.
    std::function<void()> onKeptChanged;
    // Writes what waits to the file now; with `lastResort`, also where the
    // files go only at the end.
    void keepNow(bool lastResort);
    // The same on the writer's thread: a flush to that disk can take a
    // second. `then` runs here once kept() shows it.
    void keepSoon(bool lastResort = false, std::function<void()> then = {});
    const UnsavedChangesFile& kept() const;
    // Whether kept() is what writing what waits now gave, with no write
    // after it waiting (with `lastResort`, as keepNow(true) would).
    bool keptShows(bool lastResort) const;

    // Puts what earlier runs left unsaved into `context` (EarlierRunsChanges::takeUp).
    bool takeUpEarlier(NoteContext& context, const EarlierRunsChanges::StoredNotes& stored);
    // Lets go of the files taken up at start once what they held is saved,
    // or kept in this run's file.
    void releaseTakenUp();

private:
    std::vector<UnsavedChangesFile::Change> unsavedChanges() const;
    // Logs where the changes went once that changed.
    void toldKept(const QString& pathBefore, const QString& whyBefore);

    std::vector<std::shared_ptr<NoteContext>> contexts_;
    std::unique_ptr<UnsavedChangesWriter> writer_;
    EarlierRunsChanges earlierRuns_;
};
