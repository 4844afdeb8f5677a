// The keyboard after a file panel or an alert, in the real notes window on an
// X server with no window manager (and with one): Ctrl+K reaches the search field and the
// keys typed next go there, not into the open note.
#include "app/editor/note_view.h"
#include "app/notes/view_controller.h"
#include "app/window/main_window.h"
#include "platform/alerts.h"
#include "platform/file_panels.h"
#include "tests/app/notes_window_fixture.h"
#include "tests/support/event_ceiling.h"
#include "viewkit/controlled_search_field.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "tests/support/test_keyboard.h"

#include <xcb/xcb.h>

using testsupport::kEventCeilingMs;

namespace {

constexpr unsigned kControl = 37;
constexpr unsigned kKeycodeK = 45;
constexpr unsigned kKeycodeX = 53;

// The window holding the X server's keyboard focus. With no window manager
// nobody gives it back when a dialog closes: the server reverts it to the
// root, and Qt, seeing no focus come back, deactivates the window a moment
// later (its shortcuts stop) while the keys still reach its focus widget.
Window inputFocus() {
    Display* display = XOpenDisplay(nullptr);
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    XCloseDisplay(display);
    return focus;
}

// Whether the server shows `window` on the screen now.
bool viewable(WId window) {
    Display* display = XOpenDisplay(nullptr);
    XWindowAttributes attributes{};
    const bool shown = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return shown;
}

// Where the server shows the window's top left corner: the window manager
// may have placed it since Qt last heard where it is.
QPoint serverOrigin(Display* display, WId window) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

// Tells when the events the X server sent this program up to a point have
// all been taken in: a message the test sends its window after them comes
// after them (the server keeps their order).
class ServerMarks final : public QAbstractNativeEventFilter {
public:
    ServerMarks() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~ServerMarks() override {
        if (QCoreApplication* application = QCoreApplication::instance()) application->removeNativeEventFilter(this);
    }
    static ServerMarks& instance() {
        static ServerMarks marks;
        return marks;
    }
    // Sends the next mark to `window`, after every event the server sent
    // before it; its number.
    unsigned send(Display* display, WId window) {
        XEvent mark{};
        mark.xclient.type = ClientMessage;
        mark.xclient.window = window;
        mark.xclient.message_type = XInternAtom(display, kName, False);
        mark.xclient.format = 32;
        mark.xclient.data.l[0] = static_cast<long>(++sent_);
        XSendEvent(display, window, False, NoEventMask, &mark);
        return sent_;
    }
    unsigned seen() const { return seen_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* mark = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (atom_ == 0) {
            Display* display = XOpenDisplay(nullptr);
            atom_ = XInternAtom(display, kName, False);
            XCloseDisplay(display);
        }
        if (mark->type != atom_) return false;
        seen_ = mark->data.data32[0];
        return true;
    }

private:
    static constexpr const char* kName = "QUILL_TEST_MARK";
    unsigned sent_ = 0, seen_ = 0;
    xcb_atom_t atom_ = 0;
};

// A click of the first pointer button at `local` in `widget`, through the X
// server as a person's, once the pointer there is over the widget's window
// (false, nothing pressed, while it is not), followed by a server mark.
bool click(QWidget* widget, const QPoint& local, unsigned* mark = nullptr) {
    Display* display = XOpenDisplay(nullptr);
    const WId window = widget->window()->winId();
    const QPoint at = serverOrigin(display, window) + widget->mapTo(widget->window(), local);
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XSync(display, False);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned buttons = 0;
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons);
    const bool over = QRect(QPoint(0, 0), widget->window()->size()).contains(x, y);
    if (over) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        if (mark) *mark = ServerMarks::instance().send(display, window);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return over;
}

// Chooses File > `entry` with the pointer, as a person does.
void chooseFromFileMenu(MainWindow& window, const QString& entry) {
    QMenuBar* bar = window.menuBar();
    QAction* file = bar->actions().front();
    QMenu* menu = file->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return click(bar, bar->actionGeometry(file).center()); }, kEventCeilingMs));
    // A click on an entry of a menu the server has not mapped yet goes to
    // whatever lies beneath it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && viewable(menu->winId()); }, kEventCeilingMs));
    QAction* chosen = window.action(entry);
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return click(menu, menu->actionGeometry(chosen).center()); }, kEventCeilingMs));
}

int dialogsAnswered = 0;

// Counts the clicks a button was given, taken or not (a disabled button
// takes none).
class ClicksSeen : public QObject {
public:
    using QObject::QObject;
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) ++count;
        return false;
    }
};

// Answers the next modal dialog of kind `Dialog` as a person does: once the
// server shows it and has given it the keyboard, `fillIn` fills it in and
// names the button to click once the dialog is ready for it, and the click
// goes through the X server. A dialog closed before it ever held the
// keyboard leaves the window's focus as it was, and would hide what a
// person meets when the dialog closes. The dialog runs its own event loop,
// under the test's waits: so the answer watches it until it closed. A click
// may miss (the dialog laid out anew meanwhile) or be refused (the panel
// emptied its name field meanwhile): once every event the server sent with
// it has been taken in and the dialog is still open, it is answered again.
// One that outlasts the ceiling is closed here, with a failure saying what
// was seen.
template <typename Dialog>
void answerNextDialog(std::function<QAbstractButton*(Dialog*)> fillIn) {
    auto* poll = new QTimer;
    QElapsedTimer since;
    since.start();
    QPointer<Dialog> answered;
    QPointer<ClicksSeen> clicks;
    int clicksSent = 0;
    unsigned mark = 0;
    bool marked = false;  // taken in by the turn before
    QObject::connect(poll, &QTimer::timeout, poll, [=]() mutable {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        const auto done = [&] {
            poll->stop();
            poll->deleteLater();
            ++dialogsAnswered;
        };
        if (answered.isNull() && clicksSent > 0) return done();  // closed, and deleted
        if (answered && (dialog != answered || !answered->isVisible())) return done();
        if (since.hasExpired(kEventCeilingMs)) {
            // Closed all the same, so that the cases after it still run.
            ADD_FAILURE() << Dialog::staticMetaObject.className() << ": "
                          << (!dialog           ? "no dialog came"
                              : clicksSent == 0 ? "it never got the keyboard or was never ready"
                                                : std::to_string(clicksSent) + " clicks, " +
                                                      std::to_string(clicks ? clicks->count : 0) +
                                                      " of them reaching its button, and it stayed open");
            if (dialog) dialog->reject();
            return done();
        }
        if (!dialog || !viewable(dialog->winId()) || inputFocus() != dialog->winId()) return;
        // A click on its way: answered again only a turn after all it brought
        // was taken in, and the dialog did not close.
        if (answered == dialog && !marked) {
            marked = ServerMarks::instance().seen() >= mark;
            return;
        }
        QAbstractButton* button = fillIn(dialog);
        if (!button || !button->isEnabled()) return;
        if (!clicks || clicks->parent() != button) {
            clicks = new ClicksSeen(button);
            button->installEventFilter(clicks);
            clicksSent = clicks->count;
        }
        if (!click(button, button->rect().center(), &mark)) return;
        answered = dialog;
        marked = false;
        ++clicksSent;
    });
    poll->start(20);
}

QAbstractButton* panelButton(QFileDialog* panel, QDialogButtonBox::ButtonRole role) {
    auto* box = panel->findChild<QDialogButtonBox*>();
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == role) return button;
    }
    return nullptr;
}

// Types `path` into the panel's name field, the one holding the focus, and
// clicks its Save or Open button. The panel empties the field once more when
// it has read its folder, so the name is typed again until it stays.
void choosePath(const QString& path) {
    answerNextDialog<QFileDialog>([path](QFileDialog* panel) -> QAbstractButton* {
        auto* field = qobject_cast<QLineEdit*>(panel->focusWidget());
        if (!field) return nullptr;
        if (field->text() != path) {
            field->setText(path);
            return nullptr;
        }
        return panelButton(panel, QDialogButtonBox::AcceptRole);
    });
}

void cancelPanel() {
    answerNextDialog<QFileDialog>([](QFileDialog* panel) { return panelButton(panel, QDialogButtonBox::RejectRole); });
}

void pressOk() {
    answerNextDialog<QMessageBox>([](QMessageBox* box) { return box->buttons().front(); });
}

class PanelFocus : public testsupport::NotesWindowFixture {
protected:
    NotesWindowServices realPanels() {
        return {*store, defaults, pasteboard, clock, qtPanels, qtAlerts, loginItems, false};
    }
    platform::QtFilePanels qtPanels;
    platform::QtAlerts qtAlerts;
};

TEST_F(PanelFocus, CtrlKReachesTheSearchFieldAfterEveryPanelAndAlert) {
    const auto path = [&](const char* name) { return QString::fromStdString(dir->file(name)); };
    const QString importFile = path("in.json");
    {
        QFile file(importFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"id":"imported","body":"from the file","title":"","language":"Plain Text",)"
                   R"("pinned":false,"createdAt":1600000000000,"modifiedAt":1600000000000}])");
    }
    struct Case {
        const char* name;
        const char* menuEntry;
        std::function<void()> answer;
        int dialogs = 1;
    };
    const std::vector<Case> cases = {
        {"export as JSON", "Export as JSON…", [&] { choosePath(path("out.json")); }},
        {"export as CSV", "Export as CSV…", [&] { choosePath(path("out.csv")); }},
        {"import", "Import from JSON…", [&] { choosePath(importFile); }},
        {"cancelled panel", "Export as JSON…", [] { cancelPanel(); }},
        {"failed export and its alert", "Export as JSON…",
         [&] {
             choosePath(path("no such folder/out.json"));
             pressOk();
         },
         2},
    };
    seed({{"a", 1.7e12, false}});
    const QString body = QStringLiteral("body of a");
    MainWindow window(realPanels());
    qtPanels.setParent(&window);
    qtAlerts.setParent(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ViewController& content = *window.viewController();
    testsupport::TestKeyboard keyboard;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.searchField()->clear();
        content.model().select("a");
        content.noteView()->grabFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != static_cast<QWidget*>(window.searchField()); }, kEventCeilingMs));
        dialogsAnswered = 0;
        c.answer();
        chooseFromFileMenu(window, QString::fromUtf8(c.menuEntry));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialogsAnswered == c.dialogs && QApplication::activeModalWidget() == nullptr; },
            kEventCeilingMs));
        // The entries stay greyed out until an export or import has run to
        // its end, which under load outlasts the panel.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !content.exchangeRunning(); }, kEventCeilingMs));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return inputFocus() == window.winId() && QApplication::activeWindow() == &window; }, kEventCeilingMs))
            << "the keyboard is with X window " << inputFocus() << ", not the notes window " << window.winId()
            << (QApplication::activeWindow() == &window ? "" : ", which is not active");

        keyboard.key(kControl, true);
        keyboard.key(kKeycodeK, true);
        keyboard.key(kKeycodeK, false);
        keyboard.key(kControl, false);
        keyboard.key(kKeycodeX, true);
        keyboard.key(kKeycodeX, false);
        // Wherever the key went, the search field or the note.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window.searchField()->text().isEmpty() || content.noteView()->controlledValue() != body; },
            kEventCeilingMs))
            << "the key went nowhere";
        EXPECT_EQ(window.searchField()->text().toStdString(), "x");
        EXPECT_EQ(content.noteView()->controlledValue().toStdString(), body.toStdString());
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window.searchField()));
        const NotePtr stored = storedNote("a");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->body.value().value_or("?").toStdString(), body.toStdString());
    }
}

}  // namespace
