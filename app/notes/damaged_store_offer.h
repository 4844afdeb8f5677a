#pragma once
#include "store/note_store_container.h"
#include "store/store_error.h"

#include <memory>
#include <string>

namespace platform {
class Alerts;
}

// Whether the notes of `store` can be listed, as the window lists them at
// start; damaged data made from the notes is made again first (and a
// repair a run left unfinished finished), and a store an earlier run found
// damaged is checked whole, on a thread of its own while the event loop
// runs, told in a box after a moment. Nothing is written into a file whose
// notes cannot be listed: it is left as it is for the user's word. *error:
// why not. *quit: the user quit there, or the program was asked to end.
bool notesCanBeListed(NoteStoreContainer& store, StoreError* error, bool* quit);

// The store at `path` is damaged so that its notes cannot be listed: says
// so with the path and offers to keep the file aside and start a new store
// with every note that still reads. The new store, with *notice saying how
// many notes were moved and where the damaged file is; nothing when the
// user quits or the file could not be moved aside (told first).
std::unique_ptr<NoteStoreContainer> offerDamagedStoreRescue(const std::string& path, const StoreError& damage,
                                                            platform::Alerts& alerts, std::string* notice);
