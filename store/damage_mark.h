#pragma once
#include "store/store_error.h"

#include <atomic>
#include <string>

// Damage that leaves the notes listed but one of them unreadable or not
// savable (a damaged page of its text or of an index, which no repair of
// the search copies mends) is found only when that note is used. A run
// that finds it marks it beside the store, so that the next start checks
// the whole file and, where it is still damaged, offers to keep it aside
// as it does for a store whose notes cannot be listed.
void markDamageFound(const std::string& storePath, const std::string& why);
bool damageMarked(const std::string& storePath);
// The file at the path is whole again, or was kept aside.
void clearDamageMark(const std::string& storePath);

// Whether every page of the notes' own tables and their indexes in the
// store at `path` reads; false with *error (Damaged) saying what does not.
// Only reads, on a connection of its own; seconds on a large store, cut
// short once `stop` is set.
bool notesReadWholeAt(const std::string& path, StoreError* error, const std::atomic<bool>* stop = nullptr);
