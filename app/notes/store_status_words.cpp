#include "app/notes/store_status_words.h"

#include "app/notes/unsaved_changes_file.h"
#include "store/store_fault.h"

QString storeStatusWords(const StoreStatusFacts& facts) {
    const UnsavedChangesFile& kept = facts.kept;
    const bool onlyInMemory = facts.pending && !kept.why().isEmpty();
    // The first write of the unsaved-changes file is still under way on the
    // writer's thread: "kept" would promise a file that is not there yet.
    const bool beingWritten = facts.pending && kept.path().isEmpty() && kept.why().isEmpty();
    const QString untilWritten =
        QStringLiteral("until a file keeps them (it is being written) they are only in memory");
    const QString busy = QString::fromStdString(storeBusyMessage(facts.path));
    if (facts.away) {
        // Told while it lasts, not for a while: nothing shown is in the
        // store at the path until it is followed.
        QString status = *facts.away;
        if (facts.keptCopy)
            status += "\nEvery note shown is kept in " + QString::fromStdString(*facts.keptCopy) +
                      " meanwhile, and the next start adds them to the note store.";
        if (facts.pending && kept.holdsLatest())
            status += "\nYour latest changes are also kept in " + kept.path() + ".";
        else if (onlyInMemory)
            status += "\nYour latest changes could not be kept in a file either (" + kept.whyInWords() + ").";
        return status;
    }
    if (onlyInMemory && (!facts.problem.isEmpty() || facts.busyLongEnough))
        return (facts.problem.isEmpty() ? busy : facts.problem) +
               "\nYour changes are not saved yet, and no file could take them: they are only in memory, "
               "until it can be written (" + kept.whyInWords() + ").";
    if (!facts.damaged.isEmpty()) {
        // Saved in it only once it is mended, or kept aside at a start. The
        // file is written on a thread of its own: named once it is there.
        if (!facts.pending) return facts.damaged;
        if (kept.holdsLatest())
            return facts.damaged + "\nYour changes are not saved in it: they are kept in " + kept.path() +
                   " until a note store can take them.";
        if (!kept.why().isEmpty())
            return facts.damaged + "\nYour changes are not saved in it, and no file could take them: they are only in "
                                   "memory (" + kept.whyInWords() + ").";
        return facts.damaged + "\nYour changes are not saved in it yet: " + untilWritten + ".";
    }
    // Named once it holds them: where they are if the window goes.
    const QString keptIn = kept.holdsLatest() ? "they are kept in " + kept.path() + " and" : QStringLiteral("they are");
    if (!facts.problem.isEmpty())
        return facts.problem + (beingWritten ? "\nYour changes are not saved yet: " + untilWritten +
                                                   "; they are saved once it can be written."
                                : facts.pending ? "\nYour changes are not saved yet: " + keptIn +
                                                      " saved once it can be written."
                                                : QStringLiteral("\nChanges cannot be saved now: what you change is "
                                                                 "kept and saved once it can be written."));
    if (facts.pending && facts.busyLongEnough)
        return busy + (beingWritten ? "\nYour changes are not saved yet: " + untilWritten +
                                          "; they are saved when it is done."
                                    : "\nYour changes are not saved yet: " + keptIn + " saved when it is done.");
    return facts.notice;
}
