/*
 * Passes the shell's requests on to the main window, its view controller or its note view. Without
 * a window each request does nothing, so callers need no check of their own.
 */
#include "app/shell/main_window_access.h"

#include "app/editor/note_view.h"
#include "app/notes/view_controller.h"
#include "app/window/main_window.h"


MainWindowAccess::MainWindowAccess(MainWindow* window) : window_(window) {}

void MainWindowAccess::setOnDidAppear(std::function<void()> callback) {
    if (window_) window_->viewController()->onDidAppear = std::move(callback);
}

void MainWindowAccess::refresh() {
    if (window_) window_->viewController()->refresh();
}

void MainWindowAccess::reloadNotes(bool selectFirstNote) {
    if (window_) window_->viewController()->reloadNotes(selectFirstNote);
}

void MainWindowAccess::reloadNotesSelectingNewest() {
    if (window_) window_->viewController()->reloadNotesSelectingNewest();
}

void MainWindowAccess::setWrapMode(int scintillaWrapMode) {
    // The window can exist without a note view. The value is then dropped, not kept for later, and
    // has to be sent again once there is an editor.
    if (!window_ || !window_->viewController()->noteView()) return;
    window_->viewController()->noteView()->setWrapMode(scintillaWrapMode);
}

void MainWindowAccess::setFontSize(int size) {
    if (!window_ || !window_->viewController()->noteView()) return;
    NoteView* editor = window_->viewController()->noteView();
    // The font is set as name and size together, so the current name is passed back to change the
    // size alone.
    editor->setFont(editor->fontName(), size);
}

void MainWindowAccess::setUseTabs(bool useTabs) {
    if (window_) window_->viewController()->setUseTabs(useTabs);
}

void MainWindowAccess::setTabWidth(int tabWidth) {
    if (window_) window_->viewController()->setTabWidth(tabWidth);
}

void MainWindowAccess::showWindow() {
    if (window_) window_->show();
}

void MainWindowAccess::makeKeyAndOrderFront() {
    if (!window_) return;
    // Clears only the minimised bit, so a maximised window stays maximised. Raising and activating
    // come after show(), as they need a visible window.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void MainWindowAccess::focusSearchField() {
    if (window_) window_->focusSearchField();
}
