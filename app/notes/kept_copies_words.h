#pragma once
#include <QString>
#include <QStringList>
#include <string>

// What earlier runs kept outside the note store at a path, by kind, for the
// boxes a start shows: a start does not do the same with each.
struct KeptCopies {
    // Copies of the notes (whole, or cut short): added when the store opens.
    QStringList notes;
    // Logs a removed or replaced store left: their saves are added only
    // where they read with the file they belong to; a log that does not
    // stays where it is.
    QStringList logs;

    static KeptCopies of(const std::string& storePath);
    bool empty() const { return notes.isEmpty() && logs.isEmpty(); }
};

// Said below the cause while the start waits for the store.
QString keptWhileWaitingWords(const KeptCopies& kept);
// The box's words while a start adds them to the store at `storePath`.
QString keptWhileAddingWords(const KeptCopies& kept, const std::string& storePath);
