// Export of the listed notes as CSV or JSON and import from JSON, through
// the file panels, worked on a slice at a time from the event loop. A
// failure is told to the user; nothing is lost.
#include "app/notes/notes_exchange_run.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "platform/alerts.h"
#include "platform/file_panels.h"
#include "platform/log.h"

#include <QLocale>
#include <QUndoStack>
#include <algorithm>

namespace {

// Notes named in the alert; the log names them all.
constexpr qsizetype kNamedLeftOut = 10;

// An export that left out notes whose text the store holds damaged says
// which and how many: the file must not be taken for all of them.
void tellLeftOut(platform::Alerts& alerts, const QStringList& notes, const std::string& path) {
    const qsizetype count = notes.size();
    std::string names;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, kNamedLeftOut); ++i)
        names += (i ? ", \"" : "\"") + notes[i].toStdString() + "\"";
    if (count > kNamedLeftOut) names += " and " + std::to_string(count - kNamedLeftOut) + " more";
    const std::string message = count == 1 ? std::string("1 note could not be read and was left out of the export.")
                                           : std::to_string(count) + " notes could not be read and were left out of the export.";
    const std::string detail = "The part of the note store file that holds " + std::string(count == 1 ? "it" : "them") +
                               " is damaged: " + names + ". Every other note is in " + path + ".";
    platform::logWarning(message + " " + path + " holds every other note; left out: \"" +
                         notes.join(QStringLiteral("\", \"")).toStdString() + "\".");
    alerts.run({message, detail, {"OK"}, true});
}

}  // namespace

namespace {

// "3 notes were already stored; 2 imported."
std::string importSkipMessage(int skipped, int imported) {
    const QLocale locale(QLocale::English);
    const QString stored = skipped == 1 ? QStringLiteral("1 note was already stored")
                                        : QStringLiteral("%1 notes were already stored").arg(locale.toString(skipped));
    return QStringLiteral("%1; %2 imported.").arg(stored, locale.toString(imported)).toStdString();
}

}  // namespace

void ViewController::exportNotes(bool json) {
    const platform::FilePanelRequest request = json ? platform::FilePanelRequest{"Save .json file", {"json"}}
                                                    : platform::FilePanelRequest{"Save .csv file", {"csv"}};
    const std::optional<std::string> path = services_.filePanels.runSavePanel(request);
    if (!path || exchangeRunning()) {
        return;
    }
    const auto format = json ? NotesExport::Format::json : NotesExport::Format::csv;
    beginExchange(new NotesExchangeRun(model_->notes(), QString::fromStdString(*path), format,
                                       [this, path = *path](const NotesExchangeRun::Outcome& outcome) {
                                           const QStringList leftOut = exchange_->unreadable();
                                           endExchange();
                                           if (!outcome.ok) {
                                               services_.alerts.run({"The notes could not be exported.",
                                                                     outcome.error.toStdString(), {"OK"}, true});
                                           } else if (!leftOut.isEmpty()) {
                                               tellLeftOut(services_.alerts, leftOut, path);
                                           }
                                       }));
}

void ViewController::importNotes() {
    const std::optional<std::string> path = services_.filePanels.runOpenPanel({"Open .json file", {"json"}});
    if (!path || exchangeRunning()) {
        return;
    }
    // Unsaved edits go first, so that the imported notes' ids are checked
    // against every note there is: each edit is saved as it is made (one
    // that failed waits with the store, and the import behind it), so the
    // note shown is the one to look at, not every note held.
    if (const NotePtr shown = model_->selectedNote()) model_->save(shown);
    beginExchange(new NotesExchangeRun(model_->storeAccess(), model_->currentContext(), QString::fromStdString(*path),
                                       [this](const NotesExchangeRun::Outcome& outcome) {
                                           endExchange();
                                           if (!outcome.ok) {
                                               platform::printLine(outcome.error.toStdString());
                                               services_.alerts.run({outcome.someStored
                                                                         ? "Not every note could be imported."
                                                                         : "The notes could not be imported.",
                                                                     outcome.error.toStdString(), {"OK"}, true});
                                               // The notes stored are listed.
                                               if (!outcome.someStored) return;
                                           }
                                           NotesModel::deletionHistory().clear();
                                           // Otherwise a first import on the welcome panel hides
                                           // what it stored, and seems to have failed.
                                           if (outcome.someStored || outcome.imported + outcome.skipped > 0)
                                               model_->leaveWelcome();
                                           model_->reloadInParts(true);
                                           if (outcome.skipped > 0) {
                                               // Otherwise a file imported twice looks like an import
                                               // that did nothing.
                                               services_.alerts.run({importSkipMessage(outcome.skipped, outcome.imported),
                                                                     "Notes are matched by their id; a stored one is "
                                                                     "never imported again.",
                                                                     {"OK"}, false});
                                           }
                                       }));
}


void ViewController::beginExchange(NotesExchangeRun* run) {
    exchange_ = run;
    run->setParent(this);
    model_->setExchangeRunning(true);
    run->onProgress = [this] {
        if (onExchangeProgress) onExchangeProgress();
    };
}

void ViewController::endExchange() {
    exchange_->deleteLater();
    exchange_ = nullptr;
    model_->setExchangeRunning(false);
    model_->releaseMemorySoon();
}

QString ViewController::exchangeProgress() const { return exchange_ ? exchange_->progress() : QString(); }

bool ViewController::exchangeRunning() const { return !exchange_.isNull() || model_->reloadingInParts(); }
