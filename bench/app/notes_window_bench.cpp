// Times the notes window over a store of 100,000 notes: the window shown
// after start, a search keystroke, selecting a note with a 400 KB body, and
// a keystroke in that note. Prints one line per measure with the median and
// the worst of its runs, in milliseconds.
//   notes_window_bench [--runs N]
#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/notes_window_services.h"
#include "app/notes/view_controller.h"
#include "app/window/main_window.h"
#include "platform/alerts.h"
#include "platform/clock.h"
#include "platform/file_panels.h"
#include "platform/login_items.h"
#include "platform/pasteboard.h"
#include "platform/settings_store.h"
#include "store/note_store.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

class NoPasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return 0; }
    std::optional<QString> plainText() const override { return std::nullopt; }
};
class NoPanels final : public platform::FilePanels {
public:
    std::optional<std::string> runSavePanel(const platform::FilePanelRequest&) override { return std::nullopt; }
    std::optional<std::string> runOpenPanel(const platform::FilePanelRequest&) override { return std::nullopt; }
};
class NoAlerts final : public platform::Alerts {
public:
    int run(const platform::AlertRequest&) override { return 0; }
};
class NoLoginItems final : public platform::LoginItems {
public:
    bool setLoginItemEnabled(const QString&, bool) override { return true; }
    QVariant userLaunchJobs() override { return QVariantList(); }
};

QString bodyOfSize(int bytes, int seed) {
    QString body;
    body.reserve(bytes + 80);
    int line = 0;
    while (body.size() < bytes) {
        body += QStringLiteral("int value_%1 = compute(%2, \"text %1\"); // note %3\n").arg(line++).arg(seed).arg(seed);
    }
    return body;
}

void seedStore(NoteStoreContainer& store, int count, const QString& bigId) {
    auto context = store.newBackgroundContext();
    for (int i = 0; i < count; ++i) {
        const QString id = i == 0 ? bigId : QStringLiteral("note-%1").arg(i);
        const QString body = i == 0 ? bodyOfSize(400 * 1024, i) : bodyOfSize(300 + (i % 7) * 100, i);
        Note::init(*context, id, 1.6e12 + i, 1.6e12 + i, body, i % 3 ? QStringLiteral("C++") : QStringLiteral("Plain Text"),
                   i % 5 ? QString() : QStringLiteral("Title %1").arg(i));
    }
    saveContext(*context);
}

struct Timing {
    const char* name;
    double limit;
    std::vector<double> runs;
};

void report(Timing& timing) {
    std::sort(timing.runs.begin(), timing.runs.end());
    const double median = timing.runs[timing.runs.size() / 2];
    std::printf("%-48s median %8.2f ms  worst %8.2f ms  (target < %.0f ms, %zu runs)\n", timing.name, median,
                timing.runs.back(), timing.limit, timing.runs.size());
}

double timeIt(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir dir;
    StoreError error;
    auto store = NoteStoreContainer::open(QDir(dir.path()).filePath("Quillarium.sqlite").toStdString(), &error);
    if (!store) {
        std::fprintf(stderr, "cannot open the store: %s\n", error.description.c_str());
        return 1;
    }
    const QString bigId = QStringLiteral("big-note");
    QElapsedTimer seeding;
    seeding.start();
    seedStore(*store, 100'000, bigId);
    std::printf("seeded 100000 notes in %.0f ms\n", seeding.elapsed() * 1.0);

    platform::IniUserDefaults defaults(QDir(dir.path()).filePath("Quillarium.conf"));
    defaults.setString(QStringLiteral("onboardingState"), QStringLiteral("done"));
    NoPasteboard pasteboard;
    NoPanels panels;
    NoAlerts alerts;
    NoLoginItems loginItems;
    const NotesWindowServices services{*store, defaults, pasteboard, platform::SystemClock::instance(),
                                       panels, alerts, loginItems, true};

    Timing start{"window shown after start (100,000 notes)", 500, {}};
    Timing search{"search keystroke to list updated", 80, {}};
    Timing searchFetch{"  of which the store's search fetch", 80, {}};
    Timing select{"select 400 KB note to first screen styled", 50, {}};
    Timing keystroke{"keystroke in 400 KB note to saved and sorted", 15, {}};

    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<MainWindow> window;
        start.runs.push_back(timeIt([&] {
            window = std::make_unique<MainWindow>(services);
            window->show();
            window->repaint();
            QApplication::processEvents();
        }));
        ViewController& content = *window->viewController();
        const QString queries[] = {QStringLiteral("v"), QStringLiteral("va"), QStringLiteral("val"), QStringLiteral("value_9")};
        for (const QString& query : queries) {
            search.runs.push_back(timeIt([&] {
                content.queryDidChange(query);
                content.noteListView()->repaint();
            }));
        }
        for (const QString& query : queries) {
            searchFetch.runs.push_back(timeIt([&] { fetchNotes(*store->newBackgroundContext(), query); }));
        }
        content.queryDidChange(QString());
        content.selectNote(QStringLiteral("note-99999"));
        select.runs.push_back(timeIt([&] {
            content.selectNote(bigId);
            content.noteView()->scintillaView()->viewport()->repaint();
        }));
        NoteView& editor = *content.noteView();
        editor.send(QsciScintillaBase::SCI_GOTOPOS, 200);
        for (int key = 0; key < 5; ++key) {
            keystroke.runs.push_back(timeIt([&] { QTest::keyClick(editor.scintillaView(), 'x'); }));
        }
    }
    for (Timing* timing : {&start, &search, &searchFetch, &select, &keystroke}) report(*timing);
    return 0;
}
