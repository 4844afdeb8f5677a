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

namespace {

// Descending, an absent value after every value, as in the store.
template <typename T>
int compareDescending(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return a.has_value() ? -1 : 1;
    if (!a || *a == *b) return 0;
    return *a > *b ? -1 : 1;
}

}  // namespace

bool noteSortsBefore(const Note& a, const Note& b) {
    if (a.pinned != b.pinned) return a.pinned;
    // Ties keep one order: the store compares ids as UTF-8 bytes.
    const auto utf8 = [](const std::optional<QString>& id) -> std::optional<QByteArray> {
        if (!id) return std::nullopt;
        return id->toUtf8();
    };
    for (const int order : {compareDescending(a.modifiedAt, b.modifiedAt), compareDescending(a.createdAt, b.createdAt),
                            compareDescending(utf8(a.id), utf8(b.id))})
        if (order != 0) return order < 0;
    return false;
}
