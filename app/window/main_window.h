#pragma once
#include "app/notes/notes_window_services.h"

#include <QMainWindow>
#include <functional>
#include <map>

class QAction;
class QMenu;
class StoreStatusBanner;
class ViewController;
namespace viewkit {
class SearchField;
}

// The notes window: the notes content under a toolbar with the notes search
// field, and the main menu. It keeps its frame across runs.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // The commands the application shell answers; an absent one leaves its
    // menu entry out (preferences) or does nothing.
    struct ShellActions {
        std::function<void()> showPreferences;
        std::function<void()> zoomIn;
        std::function<void()> zoomOut;
        std::function<void()> zoomDefaultSize;
    };

    explicit MainWindow(const NotesWindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    ViewController* viewController() const { return viewController_; }
    viewkit::SearchField* searchField() const { return searchField_; }
    void setShellActions(ShellActions actions);
    void focusSearchField();

    // The frame kept under "MainWindowFrameKey"; without one, the designed
    // frame on the primary screen.
    void restoreFrame();
    // Written only when it changed since it was read or written, on the
    // settings' own thread: the flush never holds up this one. A failure is
    // told once it ended (platform::reportWrite).
    void storeFrame();

    // Menu entries by their text, for tests and the shell.
    QAction* action(const QString& text) const;
    // What the window tells of the store, above the notes; empty when nothing.
    QString storeStatusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closing waits for changes not yet saved.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    QAction* addNotesAction(QMenu* menu, const QString& text, int action, const QKeySequence& shortcut = {});
    QAction* addShellAction(QMenu* menu, const QString& text, std::function<void()> ShellActions::*command,
                            const QKeySequence& shortcut = {});
    void validateMenu(QMenu* menu);
    void showStoreStatus();
    // The unsaved-changes file written as closing leaves it, on the writer's
    // thread; the window closed again then.
    void closeOnceKept();
    void enableAll(QMenu* menu);

    NotesWindowServices services_;
    ViewController* viewController_;
    StoreStatusBanner* storeStatus_;
    viewkit::SearchField* searchField_ = nullptr;
    ShellActions shellActions_;
    QAction* preferencesAction_ = nullptr;
    std::map<QString, QAction*> actions_;
    bool shownOnce_ = false;
    QByteArray frameKept_;    // as last read or written; empty: none
    QByteArray frameHanded_;  // handed over to be written, not yet told; empty: none
    bool closeWhenSaved_ = false;
    // "Close and Save Them Later" chosen: closed once the file holds them.
    bool leaveAnswered_ = false;
};
