#include "platform/file_panels.h"

#include "platform/focus_return.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform {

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

namespace {

std::optional<std::string> runDialog(QWidget* parent, const FilePanelRequest& request, bool saving) {
    const FocusReturn focusReturn(parent);
    QFileDialog dialog(parent, QString::fromStdString(request.title));
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(fileDialogFilter(request.allowedFileTypes)));
    dialog.setOption(QFileDialog::ReadOnly, !saving);  // no new folders in an open panel
    if (saving && !request.allowedFileTypes.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(request.allowedFileTypes.front()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const std::string path = dialog.selectedFiles().front().toStdString();
    return saving ? withAllowedExtension(path, request.allowedFileTypes) : path;
}

}  // namespace

std::optional<std::string> QtFilePanels::runSavePanel(const FilePanelRequest& request) {
    return runDialog(parent_, request, true);
}

std::optional<std::string> QtFilePanels::runOpenPanel(const FilePanelRequest& request) {
    return runDialog(parent_, request, false);
}

}  // namespace platform
