#pragma once
#include "store/note.h"

#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class NoteContext;
class UnsavedChangesFile;

// What earlier runs left unsaved, in their unsaved-changes files: put into
// this run's notes at start, and the files let go once what they held is
// safe. Until then they stay, so that a run killed meanwhile loses none of
// it.
class EarlierRunsChanges {
public:
    // The notes stored; none while the store cannot be read.
    using StoredNotes = std::function<std::optional<std::vector<NotePtr>>()>;

    // Puts into `context` what the files found beside `kept` hold, over the
    // notes `stored` gives: true when it did, and the context is to be
    // saved. Without the stored notes the files wait for the next start.
    bool takeUp(const UnsavedChangesFile& kept, NoteContext& context, const StoredNotes& stored);
    // What was taken up is saved (`stillKeptIn` empty) or kept in this
    // run's file `stillKeptIn`: the files are removed.
    void release(const QString& stillKeptIn);

private:
    QStringList takenUp_;  // until what they held is safe
    size_t takenUpNotes_ = 0;
};
