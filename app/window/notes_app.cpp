/*
 * Starts the notes application and connects its window to the platform. The bundle identifier is
 * claimed first; a start that fails to get it posts a notification and returns 0 without opening
 * the settings or building a window. Otherwise the settings, pasteboard, panels and alerts are
 * created as locals and handed to the window as its services. Menu commands and notifications come
 * back through lambdas that capture locals by reference, so they may run only while
 * runNotesApplication is on the stack.
 */
#include "app/window/notes_app.h"

#include "app/editor/note_view.h"
#include "app/notes/onboarding_state.h"
#include "app/notes/view_controller.h"
#include "app/window/app_style.h"
#include "app/window/main_window.h"
#include "platform/alerts.h"
#include "platform/clock.h"
#include "platform/file_panels.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/pasteboard.h"
#include "platform/settings_store.h"
#include "platform/workspace.h"
#include "settings/login_item.h"
#include "settings/setting_declarations.h"
#include "store/note_store_container.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>

namespace {

// The editor settings of the standard store, applied to the window's editor.
void applyEditorSettings(platform::UserDefaults& defaults, MainWindow& window) {
    ViewController* content = window.viewController();
    NoteView* editor = content->noteView();
    editor->send(QsciScintillaBase::SCI_SETWRAPMODE,
                 readSetting(defaults, kWordWrapEnabled) ? QsciScintillaBase::SC_WRAP_WHITESPACE : QsciScintillaBase::SC_WRAP_NONE);
    editor->setFont(editor->fontName(), static_cast<int>(readSetting(defaults, kEditorFontSize)));
    content->setUseTabs(readSetting(defaults, kUseTabsEnabled));
    content->setTabWidth(static_cast<int>(readSetting(defaults, kTabWidth)));
}

// The new size goes to the settings first and applyEditorSettings reads it back, so the editor
// shows what was stored. With 13 stored, a step of 1 writes 14; without a step the declared
// default is written, whatever was stored.
void zoomBy(platform::UserDefaults& defaults, MainWindow& window, std::optional<qint64> step) {
    const qint64 size = step ? readSetting(defaults, kEditorFontSize) + *step : kEditorFontSize.whenAbsent;
    writeSetting(defaults, kEditorFontSize, size);
    applyEditorSettings(defaults, window);
}

// A note from the clipboard helper: reload; the first one moves the
// onboarding on to the first-note panel.
void reloadForAddedNote(platform::UserDefaults& defaults, ViewController& content) {
    if (readOnboardingState(defaults) != OnboardingState::welcome) {
        content.reloadNotes(true);
        return;
    }
    // Still in the welcome state: the state moves on after the reload, and the refresh comes last
    // so that it runs with firstNote already written. Later notes take the branch above.
    content.reloadNotes(false);
    writeOnboardingState(defaults, OnboardingState::firstNote);
    content.refresh();
}

void bringToFront(QWidget& window) {
    // Only the minimized flag is cleared, so a maximized window comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

int runNotesApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillarium"));
    applyAppStyle(application);

    platform::DistributedNotificationCenter& notifications = platform::DBusNotificationCenter::instance();
    if (!platform::DBusWorkspace::instance().claimBundleIdentifier(QString::fromLatin1(kMainBundleIdentifier))) {
        platform::printLine("[Quillarium] INFO: Quillarium is already running");
        notifications.post(QString::fromLatin1(kShowWindowNotification), QStringLiteral("test"));
        return 0;
    }

    const std::unique_ptr<platform::UserDefaults> defaults = platform::openStandardUserDefaults();
    const QString highlightingKey = QStringLiteral("syntaxHighlightingEnabled");
    // A missing key counts as on; only a stored false turns highlighting off.
    const bool highlighting = !defaults->hasKey(highlightingKey) || defaults->boolForKey(highlightingKey);
    platform::QtGeneralPasteboard pasteboard;
    platform::QtFilePanels filePanels;
    platform::QtAlerts alerts;
    const NotesWindowServices services{noteStoreContainer(), *defaults, pasteboard, platform::SystemClock::instance(),
                                       filePanels, alerts, defaultLoginItems(), highlighting};

    MainWindow window(services);
    filePanels.setParent(&window);
    alerts.setParent(&window);
    ViewController& content = *window.viewController();
    window.setShellActions({
        {},
        [&] { zoomBy(*defaults, window, 1); },
        [&] { zoomBy(*defaults, window, -1); },
        [&] { zoomBy(*defaults, window, std::nullopt); },
    });
    // Limits bringing the window forward to the first appearance, so that later ones don't pull
    // the focus from another application.
    bool appeared = false;
    content.onDidAppear = [&] {
        if (!appeared) {
            appeared = true;
            bringToFront(window);
        }
    };
    content.refresh();
    applyEditorSettings(*defaults, window);
    window.show();

    // Declared after the window, so both handles are destroyed before it when the function
    // returns.
    const auto noteAdded = notifications.observe(QString::fromLatin1(platform::kNoteAddedNotification),
                                                 [&](const QString&) { reloadForAddedNote(*defaults, content); });
    const auto showWindow = notifications.observe(QString::fromLatin1(kShowWindowNotification),
                                                  [&](const QString&) { bringToFront(window); });
    return application.exec();
}
