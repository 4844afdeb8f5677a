#pragma once
#include "platform/whole_file.h"
#include "store/codable_note.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

// The changes the note store could not take yet, kept in a file while they
// wait, so that neither a kill nor closing without saving loses them. The
// file goes beside the store ("Unsaved Changes/"), or, where that disk
// cannot take it (full, read-only), into the user's state folder; at the
// end of the program, when neither takes it, into a folder of the user's
// own under the temporary folder or the runtime folder. Each run of the
// window has a file of its own; the next start that can write the store
// saves what earlier runs left and removes their files.
//
// These folders hold only what the window writes: a folder that is a link
// is not used, and only regular files no larger than the largest notes file
// are read; anything else is left where it is.
class UnsavedChangesFile {
public:
    // A change as kept: the note as the exchange files carry it, and
    // whether the store held the note then (absent later, it was deleted
    // since; otherwise it is new).
    struct Change {
        CodableNote note;
        bool stored = false;
        friend bool operator==(const Change&, const Change&) = default;
    };

    explicit UnsavedChangesFile(const std::string& storePath);

    // Writes `changes` as the file's whole content, in the first place that
    // takes it (with `lastResort`, or once kept there, also the temporary and
    // runtime folders).
    // False when none does; why() then says why in words.
    bool keep(const std::vector<Change>& changes, bool lastResort = false);
    // Every change is in the store: the file goes.
    void discard();
    // Where the changes were last kept; empty when nowhere.
    const QString& path() const { return path_; }
    // Whether path() holds the changes last handed over: after a failed
    // write it holds older ones.
    bool holdsLatest() const { return !path_.isEmpty() && why_.isEmpty(); }
    const QString& why() const { return why_; }
    // The same without paths, for a sentence: "the disks they could be kept
    // on are full".
    const QString& whyInWords() const { return whyInWords_; }
    // Whether path() lies in a folder that goes at the next restart.
    bool isTemporary() const;

    // The files other runs left, in every place this one writes to. What
    // is there but cannot be such a file (a link, a folder, a folder that
    // is a link) is said in *skipped, and left alone.
    QStringList earlierFiles(QStringList* skipped = nullptr) const;
    static std::optional<std::vector<Change>> read(const QString& file, QString* error);

private:
    platform::WriteFault keepIn(const QString& folder, const QByteArray& json, QString* why);
    QStringList folders_;
    QStringList lastResort_;
    QString name_;
    QString path_;
    QString why_;
    QString whyInWords_;
};
