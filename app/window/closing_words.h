#pragma once
#include <string>

class NoteStoreAccess;

// What closing now leaves of the changes the store has not taken, for the
// Close alert: a copy or file is named only once it exists and holds them.
struct ClosingWords {
    std::string then;      // the alert's sentence after the cause
    bool keptSafe = false;  // "Close and Save Them Later", else "Close and Lose Them"
};
ClosingWords closingWords(const NoteStoreAccess& store);
