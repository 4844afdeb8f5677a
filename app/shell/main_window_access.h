/*
 * Lets the shell drive a MainWindow through the NotesWindowAccess interface, without depending on
 * the widget class.
 */
#pragma once
#include "app/shell/notes_window_access.h"

#include <QPointer>

class MainWindow;

// The notes window as the shell drives it.
class MainWindowAccess final : public NotesWindowAccess {
public:
    explicit MainWindowAccess(MainWindow* window);

    void setOnDidAppear(std::function<void()> callback) override;
    void refresh() override;
    void reloadNotes(bool selectFirstNote) override;
    void reloadNotesSelectingNewest() override;
    void setWrapMode(int scintillaWrapMode) override;
    void setFontSize(int size) override;
    void setUseTabs(bool useTabs) override;
    void setTabWidth(int tabWidth) override;
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void focusSearchField() override;

private:
    // Not owned: runQuillarium holds the window in a unique_ptr. The pointer turns null once the
    // window is destroyed.
    QPointer<MainWindow> window_;
};
