#include "store/note_store.h"

#include "platform/fatal.h"
#include "store/busy_wait.h"

std::vector<NotePtr> fetchNotes(NoteContext& context, const QString& searchText) {
    StoreError error;
    auto notes = context.fetch(searchText, &error);
    if (!notes) platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
    return std::move(*notes);
}

void saveContext(NoteContext& context) {
    // save() itself does nothing when there are no changes.
    // A busy store is waited for, never a reason to end the program.
    StoreError error;
    if (!saveWaitingWhileBusy(context, &error))
        platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
}

void saveNote(NoteContext& context, const NotePtr& note) {
    StoreError error;
    if (!context.save(note, &error))
        platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
}

const std::vector<SortDescriptor>& noteSortDescriptors() {
    static const std::vector<SortDescriptor> descriptors{{"pinned", false}, {"modifiedAt", false}};
    return descriptors;
}

bool noteSortsBefore(const Note& a, const Note& b) {
    if (a.pinned != b.pinned) return a.pinned;
    // An absent date sorts after every date, as in the store.
    if (a.modifiedAt.has_value() != b.modifiedAt.has_value()) return a.modifiedAt.has_value();
    return a.modifiedAt && *a.modifiedAt > *b.modifiedAt;
}
