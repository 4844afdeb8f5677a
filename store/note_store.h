#pragma once
#include "store/note_context.h"
#include "store/note_store_container.h"

#include <QString>
#include <vector>

// The store operations as the programs use them: a failure ends the program
// with the fatal message (a busy file is waited for, not a failure).

// Every note matching searchText (empty: all), sorted by noteSortDescriptors.
std::vector<NotePtr> fetchNotes(NoteContext& context, const QString& searchText = QString());

// Saves the context when, and only when, it has changes.
void saveContext(NoteContext& context);
// Saves the changes of one note of the context, when it has any.
void saveNote(NoteContext& context, const NotePtr& note);

struct SortDescriptor {
    const char* key;
    bool ascending;
};
// "pinned" descending, then "modifiedAt" descending.
const std::vector<SortDescriptor>& noteSortDescriptors();
// True when a sorts before b by noteSortDescriptors and the ties' order.
bool noteSortsBefore(const Note& a, const Note& b);
