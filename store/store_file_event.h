#pragma once
#include "store/note_context.h"

#include <memory>
#include <string>
#include <vector>

// What became of the store's file since it was opened, and what was done
// to follow it (NoteStoreContainer::followFile).
struct StoreFileEvent {
    // Foreign: a file that is no note store this build can use was put
    // at the path; it was moved aside and the store written again.
    // Merged: a note store stood at the path (the helper's, or a copy of
    // this one put back): every note was merged into it, which is used.
    // KeptBesideLink: a link at the path leads where the removed store
    // cannot be written again; the notes are kept, and saved from now
    // on, in a file beside the link (keptAside), for `cause`.
    enum Kind { None, Removed, LogRemoved, Foreign, Merged, KeptBesideLink } kind = None;
    // Merged: where the notes that did not read back from the store are.
    std::string keptAside;
    // Merged: how many notes the store lacked; whether it held some.
    int merged = 0;
    bool sharedNotes = false;
    std::string cause;
    // Where the store was written again when a link at the path led
    // elsewhere (empty: at the path).
    std::string madeAt;
    // The store's folder was gone and was made again.
    bool folderMade = false;
    // What the foreign file is in words, and where it is kept.
    std::string foreign;
    std::string foreignKeptAt;
    // Contexts holding changes that are not in the file now: their
    // saveUnsaved() writes them.
    std::vector<std::shared_ptr<NoteContext>> unsaved;
    // Whether the new file holds every row of the old one under the
    // same row and revision: a copy, or a merge that read back.
    bool keepsRows() const { return !(kind == Merged && !keptAside.empty()); }
};
