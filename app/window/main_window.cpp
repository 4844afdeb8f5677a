#include "app/window/main_window.h"

#include "app/notes/note_store_access.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/view_controller.h"
#include "app/onboarding/welcome.h"
#include "app/window/closing_words.h"
#include "app/window/store_status_banner.h"
#include "app/window/window_frame.h"
#include "platform/alerts.h"
#include "platform/settings_store.h"
#include "viewkit/controlled_search_field.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

using Action = ViewController::Action;

MainWindow::MainWindow(const NotesWindowServices& services, QWidget* parent)
    : QMainWindow(parent),
      services_(services),
      viewController_(new ViewController(services)),
      storeStatus_(new StoreStatusBanner) {
    setWindowTitle(QStringLiteral("Quillarium"));
    resize(1000, 700);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(storeStatus_);
    column->addWidget(viewController_, 1);
    setCentralWidget(content);
    // The welcome panel fills the content's height, so the window's least
    // height (the layout's, with menu bar and toolbar) keeps all its texts.
    viewController_->setMinimumSize(720, viewController_->welcomeView()->minimumSizeHint().height());
    buildToolbar();
    buildMenus();
    restoreFrame();
    // Any window of the application closing stores this window's frame.
    qApp->installEventFilter(this);
    NoteStoreAccess& store = viewController_->storeAccess();
    store.onStatusChanged = [this] { showStoreStatus(); };
    viewController_->onExchangeProgress = [this] { showStoreStatus(); };
    store.onSaved = [this] {
        if (closeWhenSaved_) {
            close();
        }
    };
    showStoreStatus();
}

void MainWindow::showStoreStatus() {
    QString status = viewController_->storeAccess().status();
    // Said at once, also while a busy store is not told yet.
    if (closeWhenSaved_ && viewController_->storeAccess().hasPendingSaves())
        status = "Closing once your changes are saved." + (status.isEmpty() ? QString() : "\n" + status);
    // An import waiting for the store says how far it got beside why.
    const QString progress = viewController_->exchangeProgress();
    if (!progress.isEmpty()) status = status.isEmpty() ? progress : status + "\n" + progress;
    storeStatus_->tell(status);
}

QString MainWindow::storeStatusText() const { return storeStatus_->isVisibleTo(this) ? storeStatus_->text() : QString(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    NoteStoreAccess& store = viewController_->storeAccess();
    // A file put at the path within the last second is followed before the
    // window goes (its step closes the window once it ends).
    store.fileWatcher().check();
    if (!store.hasPendingSaves()) {
        QMainWindow::closeEvent(event);
        return;
    }
    const QString cause = store.causeWorthLeaving();
    if (closeWhenSaved_ && !cause.isEmpty()) {
        // Asked again while a cause the user has to remove lasts, or another
        // program has held the store for a while. Keeping on waiting is the
        // first choice, so Escape and closing the alert keep the window;
        // closing now keeps the changes in a file of their own. The alert
        // names it only once it holds them: written first on the writer's
        // thread (a flush to a disk the keeper may be filling), the window
        // answering meanwhile, and asked again then.
        if (!store.keptAsClosingLeavesIt()) {
            closeOnceKept();
            closeWhenSaved_ = true;
            event->ignore();
            showStoreStatus();
            return;
        }
        // Answered already: what changed while the alert was open is in
        // the file now, and the window goes without asking again.
        if (leaveAnswered_) {
            store.abandonPendingSaves();
            QMainWindow::closeEvent(event);
            return;
        }
        const ClosingWords words = closingWords(store);
        const int answer = services_.alerts.run(
            {"Your latest changes are not saved yet.", cause.toStdString() + "\n\n" + words.then,
             {"Keep Waiting", words.keptSafe ? "Close and Save Them Later" : "Close and Lose Them"}, true});
        if (answer == 1) {
            // A retry changed what waits while the alert was open: written
            // again on the writer's thread, not here, and closed after.
            // Should the program end meanwhile, its end writes them itself.
            if (!store.keptAsClosingLeavesIt()) {
                leaveAnswered_ = true;
                closeOnceKept();
                event->ignore();
                return;
            }
            store.abandonPendingSaves();
            QMainWindow::closeEvent(event);
            return;
        }
    }
    closeWhenSaved_ = true;
    event->ignore();
    showStoreStatus();
}

void MainWindow::closeOnceKept() {
    viewController_->storeAccess().keepUnsavedThen([window = QPointer<MainWindow>(this)] {
        if (window && window->isVisible()) window->close();
    });
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::buildToolbar() {
    auto* toolbar = addToolBar(QStringLiteral("Search"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    searchField_ = new viewkit::SearchField(toolbar);
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setFixedWidth(260);
    // Reached by a click or Search Notes, not as the window's first focus.
    searchField_->setFocusPolicy(Qt::ClickFocus);
    toolbar->addWidget(searchField_);
    viewController_->setSearchField(searchField_);
}

QAction* MainWindow::addNotesAction(QMenu* menu, const QString& text, int action, const QKeySequence& shortcut) {
    QAction* entry = menu->addAction(text);
    entry->setShortcut(shortcut);
    entry->setData(action);
    connect(entry, &QAction::triggered, this, [this, action] { viewController_->perform(static_cast<Action>(action)); });
    actions_[text] = entry;
    return entry;
}

QAction* MainWindow::addShellAction(QMenu* menu, const QString& text, std::function<void()> ShellActions::*command,
                                    const QKeySequence& shortcut) {
    QAction* entry = menu->addAction(text);
    entry->setShortcut(shortcut);
    connect(entry, &QAction::triggered, this, [this, command] {
        if (shellActions_.*command) (shellActions_.*command)();
    });
    actions_[text] = entry;
    return entry;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    addNotesAction(file, QStringLiteral("New Note"), int(Action::addNote), QKeySequence(QStringLiteral("Ctrl+N")));
    addNotesAction(file, QStringLiteral("New from Clipboard"), int(Action::newFromClipboard),
                   QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    file->addSeparator();
    addNotesAction(file, QStringLiteral("Import from JSON…"), int(Action::importFromJSON));
    addNotesAction(file, QStringLiteral("Export as CSV…"), int(Action::exportToCSV));
    addNotesAction(file, QStringLiteral("Export as JSON…"), int(Action::exportToJSON));
    file->addSeparator();
    preferencesAction_ = addShellAction(file, QStringLiteral("Preferences…"), &ShellActions::showPreferences,
                                        QKeySequence(QStringLiteral("Ctrl+,")));
    preferencesAction_->setVisible(false);
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    actions_[QStringLiteral("Quit")] = quit;

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    addNotesAction(edit, QStringLiteral("Undo"), int(Action::undo), QKeySequence(QStringLiteral("Ctrl+Z")));
    addNotesAction(edit, QStringLiteral("Redo"), int(Action::redo), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    edit->addSeparator();
    addNotesAction(edit, QStringLiteral("Delete Note"), int(Action::deleteNote));
    edit->addSeparator();
    addNotesAction(edit, QStringLiteral("Find in Note"), int(Action::showFindHeader), QKeySequence(QStringLiteral("Ctrl+F")));
    addNotesAction(edit, QStringLiteral("Find Next"), int(Action::findNext), QKeySequence(QStringLiteral("Ctrl+G")));
    addNotesAction(edit, QStringLiteral("Find Previous"), int(Action::findPrevious),
                   QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    QAction* search = edit->addAction(QStringLiteral("Search Notes"));
    search->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    connect(search, &QAction::triggered, this, &MainWindow::focusSearchField);
    actions_[QStringLiteral("Search Notes")] = search;

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    addNotesAction(view, QStringLiteral("Show/Hide Note List"), int(Action::toggleNoteList));
    view->addSeparator();
    addShellAction(view, QStringLiteral("Zoom In"), &ShellActions::zoomIn, QKeySequence(QStringLiteral("Ctrl+=")))
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+=")), QKeySequence(QStringLiteral("Ctrl++"))});
    addShellAction(view, QStringLiteral("Zoom Out"), &ShellActions::zoomOut, QKeySequence(QStringLiteral("Ctrl+-")));
    addShellAction(view, QStringLiteral("Actual Size"), &ShellActions::zoomDefaultSize, QKeySequence(QStringLiteral("Ctrl+0")));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    addNotesAction(help, QStringLiteral("Welcome"), int(Action::showWelcomeView));

    for (QMenu* menu : {file, edit, view, help}) {
        // Entries are greyed out only while their menu is open: a shortcut
        // must still reach its action, which checks again when it runs.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
        connect(menu, &QMenu::aboutToHide, this, [this, menu] { enableAll(menu); });
    }
}

void MainWindow::validateMenu(QMenu* menu) {
    for (QAction* entry : menu->actions()) {
        if (entry->data().isValid()) {
            entry->setEnabled(viewController_->validate(static_cast<Action>(entry->data().toInt())));
        }
    }
    const QString undoName = viewController_->undoActionName();
    const QString redoName = viewController_->redoActionName();
    actions_[QStringLiteral("Undo")]->setText(undoName.isEmpty() ? QStringLiteral("Undo") : "Undo " + undoName);
    actions_[QStringLiteral("Redo")]->setText(redoName.isEmpty() ? QStringLiteral("Redo") : "Redo " + redoName);
}

void MainWindow::enableAll(QMenu* menu) {
    for (QAction* entry : menu->actions()) {
        entry->setEnabled(true);
    }
}

QAction* MainWindow::action(const QString& text) const {
    const auto found = actions_.find(text);
    return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::setShellActions(ShellActions actions) {
    shellActions_ = std::move(actions);
    preferencesAction_->setVisible(static_cast<bool>(shellActions_.showPreferences));
}

void MainWindow::focusSearchField() {
    if (searchField_) {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    }
}

void MainWindow::restoreFrame() {
    const std::optional<QByteArray> data = services_.defaults.dataForKey(QString::fromLatin1(kMainWindowFrameKey));
    const std::optional<QRect> frame = data ? decodeWindowFrame(*data) : std::nullopt;
    frameKept_ = frame ? *data : QByteArray();
    if (!frame) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(designedFrame(screen->availableGeometry()));
        }
        return;
    }
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens << screen->availableGeometry();
    }
    setGeometry(keepOnScreens(*frame, screens));
}

void MainWindow::storeFrame() {
    const QByteArray frame = encodeWindowFrame(geometry());
    if (frame == frameKept_ || frame == frameHanded_) return;
    frameHanded_ = frame;
    services_.defaults.setDataSoon(QString::fromLatin1(kMainWindowFrameKey), frame,
                                   [window = QPointer<MainWindow>(this), frame](bool written) {
                                       if (!window) return;
                                       if (window->frameHanded_ == frame) window->frameHanded_.clear();
                                       // Kept only once written: a later Close tries a failed one again.
                                       if (written) window->frameKept_ = frame;
                                   });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        viewController_->focusContent();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        storeFrame();
    }
    return QMainWindow::eventFilter(watched, event);
}
