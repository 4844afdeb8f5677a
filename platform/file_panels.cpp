/*
 * Runs one modal file dialog for both opening and saving, and adjusts the chosen path afterwards.
 * The two public methods differ only in the flag they pass to run, which sets the dialog's modes
 * and decides whether an extension may be added. The folder of an accepted choice is kept in the
 * object and shared by both kinds of panel.
 */
#include "platform/file_panels.h"

#include "platform/focus_return.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace platform {

// Extensions csv and json give "CSV, JSON (*.csv *.json)": commas part the names, spaces the
// patterns, as Qt's filter syntax wants.
std::string fileDialogFilter(const std::vector<std::string>& allowedFileTypes) {
    if (allowedFileTypes.empty()) {
        return "All files (*)";
    }
    std::string names;
    std::string patterns;
    for (const auto& type : allowedFileTypes) {
        if (!names.empty()) {
            names += ", ";
            patterns += ' ';
        }
        names += QString::fromStdString(type).toUpper().toStdString();
        patterns += "*." + type;
    }
    return names + " (" + patterns + ")";
}

// Appends and never replaces: with only csv allowed, "notes.txt" becomes "notes.txt.csv", while
// "notes.CSV" stays as it is because case is ignored.
std::string withAllowedExtension(const std::string& path, const std::vector<std::string>& allowedFileTypes) {
    if (allowedFileTypes.empty()) {
        return path;
    }
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix();
    for (const auto& type : allowedFileTypes) {
        if (suffix.compare(QString::fromStdString(type), Qt::CaseInsensitive) == 0) {
            return path;
        }
    }
    return path + "." + allowedFileTypes.front();
}

std::optional<std::string> QtFilePanels::run(const FilePanelRequest& request, bool saving) {
    // Declared before the dialog so that it is destroyed after it, and hands the focus back once
    // the dialog is gone.
    const FocusReturn focusReturn(parent_);
    // The program's name in the title, as in every window of it.
    QFileDialog dialog(parent_, QString::fromStdString(request.title) + QStringLiteral(" — ") +
                                    QGuiApplication::applicationDisplayName());
    const QString last = QString::fromStdString(lastFolder_);
    // The folder is checked again each time, since it may have been removed after the last panel.
    dialog.setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath());
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(fileDialogFilter(request.allowedFileTypes)));
    dialog.setOption(QFileDialog::ReadOnly, !saving);  // no new folders in an open panel
    if (saving && !request.allowedFileTypes.empty()) {
        // Lets the dialog itself complete a name typed without any extension; a name with a
        // different one is left to withAllowedExtension.
        dialog.setDefaultSuffix(QString::fromStdString(request.allowedFileTypes.front()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().front();
    // Reached only after an accepted choice, so cancelling keeps the earlier folder.
    lastFolder_ = QFileInfo(chosen).absolutePath().toStdString();
    const std::string path = chosen.toStdString();
    // An opened file must keep its exact name, so only a save path is completed.
    return saving ? withAllowedExtension(path, request.allowedFileTypes) : path;
}

std::optional<std::string> QtFilePanels::runSavePanel(const FilePanelRequest& request) { return run(request, true); }

std::optional<std::string> QtFilePanels::runOpenPanel(const FilePanelRequest& request) { return run(request, false); }

}  // namespace platform
