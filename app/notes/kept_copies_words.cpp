/*
 * Sorts the recorded copies of a store into notes and logs and builds box texts from the two
 * lists. KeptCopies::of fills the lists; the two word functions only read them, choosing sentences
 * by which list is empty and, while waiting, by whether it holds one name or several.
 */
#include "app/notes/kept_copies_words.h"

#include "store/store_copy_record.h"

KeptCopies KeptCopies::of(const std::string& storePath) {
    KeptCopies kept;
    for (const store_detail::RecordedCopy& copy : store_detail::recordedCopies(storePath)) {
        // The whole copy is named before the cut one. A record counts as a log only with both
        // logOf and whole set, so a log with just a cut copy is listed under notes.
        const std::string& name = copy.whole.empty() ? copy.cut : copy.whole;
        if (name.empty()) continue;
        (copy.logOf.empty() || copy.whole.empty() ? kept.notes : kept.logs) << QString::fromStdString(name);
    }
    return kept;
}

// Empty when nothing is kept; otherwise each paragraph brings its own leading blank line, so the
// result can follow other text directly.
QString keptWhileWaitingWords(const KeptCopies& kept) {
    QString told;
    if (!kept.notes.isEmpty())
        told += (kept.notes.size() == 1 ? "\n\nNotes an earlier run could not write there are kept in:\n"
                                        : "\n\nNotes earlier runs could not write there are kept in:\n") +
                kept.notes.join(u'\n') + "\nThey are added to the note store when it opens.";
    // A log that does not read with its file is kept, not added.
    if (kept.logs.size() == 1)
        told += "\n\nThe log a removed or replaced note store left is kept in:\n" + kept.logs.front() +
                "\nWhen the note store opens, the saves in it are added where they read with the file they belong "
                "to; otherwise the log stays there.";
    else if (!kept.logs.isEmpty())
        told += "\n\nThe logs removed or replaced note stores left are kept in:\n" + kept.logs.join(u'\n') +
                "\nWhen the note store opens, the saves in them are added where they read with the files they "
                "belong to; otherwise the logs stay there.";
    return told;
}

QString keptWhileAddingWords(const KeptCopies& kept, const std::string& storePath) {
    // A fragment, because it ends either sentence below. Without notes it is used even if logs is
    // empty, so this needs a kept that is not empty().
    const QString logsAdded = QStringLiteral(
        "the saves a removed or replaced note store left in its log, where they read with the file they belong to");
    QString told = kept.notes.isEmpty()
                       ? "Added to the note store: " + logsAdded + "."
                       : "The notes Quillarium kept when it last ended, outside the note store, are added to it" +
                             (kept.logs.isEmpty() ? QStringLiteral(".") : ", with " + logsAdded + ".");
    told += " With many notes this takes a while.";
    if (!kept.notes.isEmpty()) told += "\n\nKept in:\n" + kept.notes.join(u'\n');
    if (!kept.logs.isEmpty()) told += "\n\nLogs kept in:\n" + kept.logs.join(u'\n');
    return told + "\n\nThe note store: " + QString::fromStdString(storePath);
}
