#pragma once
#include "store/codable_note.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

// The changes the note store could not take yet, kept in a file while they
// wait, so that neither a kill nor closing without saving loses them. The
// file goes beside the store ("Unsaved Changes/"), or, where that disk
// cannot take it (full, read-only), into the user's state folder. Each run
// of the window has a file of its own; the next start that can write the
// store saves what earlier runs left and removes their files.
class UnsavedChangesFile {
public:
    explicit UnsavedChangesFile(const std::string& storePath);

    // Writes `notes` as the file's whole content, in the first place that
    // takes it. False when none does; why() then says why.
    bool keep(const std::vector<CodableNote>& notes);
    // Every change is in the store: the file goes.
    void discard();
    // Where the changes were last kept; empty when nowhere.
    const QString& path() const { return path_; }
    const QString& why() const { return why_; }

    // The files other runs left, in every place this one writes to.
    QStringList earlierFiles() const;
    static std::optional<std::vector<CodableNote>> read(const QString& file, QString* error);

private:
    QStringList folders_;
    QString name_;
    QString path_;
    QString why_;
};
