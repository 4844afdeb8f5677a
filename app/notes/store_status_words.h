#pragma once
#include <QString>
#include <optional>
#include <string>

class UnsavedChangesFile;

// What the window says about the store, from how things stand now.
struct StoreStatusFacts {
    std::string path;
    // The open file is not the store at the path: why, in words.
    std::optional<QString> away;
    // Where every note is kept whole meanwhile.
    std::optional<std::string> keptCopy;
    bool pending = false;  // changes wait for the store
    const UnsavedChangesFile& kept;
    QString problem;  // a cause a person has to remove
    bool busyLongEnough = false;  // another program's lock, told after a while
    QString damaged;
    QString notice;  // what became of the file, told for a while
};

// The cause in plain words and the one path at fault first, then what
// happens to the user's changes; empty while saves go through.
QString storeStatusWords(const StoreStatusFacts& facts);
