// Export of the listed notes as CSV or JSON and import from JSON, through
// the file panels. A failure is told to the user; nothing is lost.
#include "app/notes/view_controller.h"
#include "platform/alerts.h"
#include "platform/file_panels.h"
#include "platform/log.h"
#include "store/notes_exchange_files.h"

#include <QUndoStack>

void ViewController::exportNotes(bool json) {
    const platform::FilePanelRequest request = json ? platform::FilePanelRequest{"Save .json file", {"json"}}
                                                    : platform::FilePanelRequest{"Save .csv file", {"csv"}};
    const std::optional<std::string> path = services_.filePanels.runSavePanel(request);
    if (!path) {
        return;
    }
    const QString file = QString::fromStdString(*path);
    const ExportResult result = json ? exportNotesToJson(*notes_, file) : exportNotesToCsv(*notes_, file);
    releaseMemorySoon();
    if (!result.ok) {
        services_.alerts.run({"The notes could not be exported.", result.error.toStdString(), {"OK"}, true});
    }
}

void ViewController::importNotes() {
    const std::optional<std::string> path = services_.filePanels.runOpenPanel({"Open .json file", {"json"}});
    if (!path) {
        return;
    }
    const ImportResult result = importNotesFromJson(*currentContext_, QString::fromStdString(*path), false);
    releaseMemorySoon();
    if (!result.ok) {
        platform::printLine(result.error.toStdString());
        services_.alerts.run({"The notes could not be imported.", result.error.toStdString(), {"OK"}, true});
        return;
    }
    saveChanges();
    sharedUndoManager().clear();
    reloadNotes(true);
}
