// Times the notes window over a store of 100,000 notes: the window shown
// after start (in this process, and in a fresh one), memory after start, a
// search keystroke, selecting a note with a 2 MB body, keystrokes in that
// note and in a small one, and the store's log after typing and after a
// pause; holding Down in the list (CPU per note switch and the longest
// switch); and resident memory after opening 20 long notes, an export of
// every note and searches. Prints one line per measure with the median and
// the worst of its runs, in milliseconds.
//   notes_window_bench [--runs N] [--store PATH] [--only cold|search|typing|arrows|memory]
//                      [--switches N]
// With --store, a copy of PATH (made by store_bench --make-store) is used
// and its newest note gets the 2 MB body; else a store is seeded.
#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "app/window/main_window.h"
#include "bench/app/resident_memory.h"
#include "bench/app/window_fakes.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "store/note_store.h"
#include "viewkit/controlled_search_field.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

using benchwindow::Fakes;
using benchwindow::openStore;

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
        const QString body = i == 0 ? bodyOfSize(2 << 20, i) : bodyOfSize(300 + (i % 7) * 100, i);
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
    if (timing.runs.empty()) return;
    std::sort(timing.runs.begin(), timing.runs.end());
    const double median = timing.runs[timing.runs.size() / 2];
    std::printf("%-52s median %8.2f  worst %8.2f  (target < %.0f, %zu runs)\n", timing.name, median,
                timing.runs.back(), timing.limit, timing.runs.size());
}

double timeIt(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Pages the process touched for the first time, or again after handing
// them back: on a virtual machine each costs tens of microseconds.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// CPU time of every thread of the process so far, in milliseconds.
double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double megabytesOf(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size / 1048576.0;
}

// The child of a cold start: opens the store, shows the window, reports
// the time since exec and the resident memory, and ends.
int coldStartChild(int argc, char** argv, const std::string& path, qint64 startedAtMs) {
    QApplication application(argc, argv);
    auto store = openStore(path);
    Fakes fakes(QFileInfo(QString::fromStdString(path)).absolutePath());
    MainWindow window(fakes.services(*store));
    window.show();
    window.repaint();
    QApplication::processEvents();
    const double shown = QDateTime::currentMSecsSinceEpoch() - startedAtMs;
    std::printf("%.1f %.1f\n", shown, residentMegabytes());
    return 0;
}

// Gives the note `id` a body of `bytes` and the newest date.
void makeLarge(NoteStoreContainer& store, const QString& id, int bytes) {
    auto context = store.newBackgroundContext();
    for (const NotePtr& note : fetchNotes(*context)) {
        if (note->id != id) continue;
        note->body = bodyOfSize(bytes, 1);
        note->modifiedAt = 1e13;
    }
    saveContext(*context);
}

// Gives each note of `ids` a body of `bytes`, its dates kept.
void makeLong(NoteStoreContainer& store, const QStringList& ids, int bytes) {
    auto context = store.newBackgroundContext();
    for (const NotePtr& note : fetchNotes(*context))
        if (note->id && ids.contains(*note->id)) note->body = bodyOfSize(bytes, 2);
    saveContext(*context);
}

void typeKeys(NoteView& editor, int keys) {
    for (int key = 0; key < keys; ++key) {
        QTest::keyClick(editor.scintillaView(), 'x');
        QApplication::processEvents();
    }
    editor.scintillaView()->viewport()->repaint();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 2 < argc; ++i) {
        if (QByteArray(argv[i]) == "--child-start")
            return coldStartChild(argc, argv, argv[i + 1], QByteArray(argv[i + 2]).toLongLong());
    }
    QApplication application(argc, argv);
    int runs = 5;
    int switches = 2000;
    QString source;
    // --only keeps one group of measures, for profiling it alone.
    QByteArray only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
        if (QByteArray(argv[i]) == "--store") source = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--only") only = argv[i + 1];
        if (QByteArray(argv[i]) == "--switches") switches = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    const auto wants = [&only](const char* group) { return only.isEmpty() || only == group; };
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("Quillarium.sqlite").toStdString();
    QString bigId = QStringLiteral("big-note");
    QString smallId = QStringLiteral("note-7"), otherId = QStringLiteral("note-5");
    QString idPrefix = QStringLiteral("note-");
    if (!source.isEmpty()) {
        if (!QFile::copy(source, QString::fromStdString(path))) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
            return 1;
        }
        bigId = QStringLiteral("ID-0");
        smallId = QStringLiteral("ID-7");
        otherId = QStringLiteral("ID-5");
        idPrefix = QStringLiteral("ID-");
        makeLarge(*openStore(path), bigId, 2 << 20);
    } else {
        QElapsedTimer seeding;
        seeding.start();
        seedStore(*openStore(path), 100'000, bigId);
        std::printf("seeded 100000 notes in %.0f ms\n", seeding.elapsed() * 1.0);
    }

    // The long notes the memory run opens, 1 MB each.
    QStringList longIds;
    for (int i = 0; i < 20; ++i) longIds << idPrefix + QString::number(100 + i * 37);
    if (wants("memory")) makeLong(*openStore(path), longIds, 1 << 20);

    Timing cold{"cold start, exec to window shown (ms)", 500, {}};
    Timing coldMemory{"  resident memory after it (MB)", 150, {}};
    for (int run = 0; run < runs && wants("cold"); ++run) {
        QProcess child;
        const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-start"), QString::fromStdString(path), QString::number(startedAt)});
        child.waitForFinished(60000);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        cold.runs.push_back(figures.value(0).toDouble());
        coldMemory.runs.push_back(figures.value(1).toDouble());
    }

    auto store = openStore(path);
    Fakes fakes(dir.path());
    const NotesWindowServices services = fakes.services(*store);

    Timing start{"window shown after start, same process (ms)", 500, {}};
    Timing search{"search keystroke \"v\"/\"va\" to list updated (ms)", 80, {}};
    Timing narrow{"search keystroke, narrow query, to list updated (ms)", 80, {}};
    Timing searchFetch{"  of which the store's fetch, narrow query (ms)", 80, {}};
    Timing afterEdit{"search keystroke \"v\" after an edit, search field focused (ms)", 80, {}};
    Timing afterPause{"search keystroke \"v\" after an edit and a 3 s pause (ms)", 80, {}};
    Timing afterPauseFaults{"  pages the process faulted in for it", 1e9, {}};
    Timing broadFetch{"  the store's fetch of \"v\" alone, old notes freed (ms)", 80, {}};
    Timing select{"select 2 MB note to first screen styled (ms)", 50, {}};
    Timing keystroke{"one key in 2 MB note, to painted (ms)", 16, {}};
    Timing burst{"200 keys in 2 MB note, to the last painted (ms)", 1000, {}};
    Timing small{"200 keys in a small note, to the last painted (ms)", 300, {}};
    Timing walTyping{"log after typing (MB)", 1e9, {}};
    Timing walIdle{"log 3 s after typing (MB)", 8, {}};
    Timing arrowCpu{"hold Down in the list: CPU per note switch (ms)", 16, {}};
    Timing arrowWorst{"hold Down in the list: longest note switch (ms)", 50, {}};
    Timing memoryOne{"resident memory 1 s after 1 search typed and cleared (MB)", 150, {}};
    Timing memory{"resident memory 1 s after 100 searches typed and cleared (MB)", 150, {}};

    for (int run = 0; run < runs && only != "memory"; ++run) {
        std::unique_ptr<MainWindow> window;
        start.runs.push_back(timeIt([&] {
            window = std::make_unique<MainWindow>(services);
            window->show();
            window->repaint();
            QApplication::processEvents();
        }));
        ViewController& content = *window->viewController();
        if (wants("search")) {
            for (const QString& query : {QStringLiteral("v"), QStringLiteral("va")}) {
                search.runs.push_back(timeIt([&] {
                    content.model().search(query);
                    content.noteListView()->repaint();
                }));
            }
            narrow.runs.push_back(timeIt([&] {
                content.model().search(QStringLiteral("zébra"));
                content.noteListView()->repaint();
            }));
            searchFetch.runs.push_back(timeIt([&] { fetchNotes(*store->newBackgroundContext(), QStringLiteral("zébra")); }));
            broadFetch.runs.push_back(timeIt([&] { fetchNotes(*store->newBackgroundContext(), QStringLiteral("v")); }));
        }
        content.model().search(QString());
        QApplication::processEvents();
        if (wants("search")) {
            // The edit leaves the store changed and its search copy to update;
            // the first match then is the note the editor shows already.
            content.model().select(smallId);
            content.model().editBody(QStringLiteral("edited %1").arg(run));
            content.model().select(bigId);
            window->activateWindow();
            QApplication::setActiveWindow(window.get());
            viewkit::SearchField::current()->setFocus(Qt::MouseFocusReason);
            QApplication::processEvents();
            afterEdit.runs.push_back(timeIt([&] {
                content.model().search(QStringLiteral("v"));
                content.noteListView()->repaint();
            }));
            content.model().search(QString());
            content.model().select(smallId);
            content.model().editBody(QStringLiteral("paused %1").arg(run));
            content.model().select(bigId);
            QTest::qWait(3000);
            const long faults = minorFaults();
            afterPause.runs.push_back(timeIt([&] {
                content.model().search(QStringLiteral("v"));
                content.noteListView()->repaint();
            }));
            afterPauseFaults.runs.push_back(minorFaults() - faults);
            content.model().search(QString());
        }
        if (wants("typing")) {
            content.model().select(otherId);
            select.runs.push_back(timeIt([&] {
                content.model().select(bigId);
                content.noteView()->scintillaView()->viewport()->repaint();
            }));
            NoteView& editor = *content.noteView();
            editor.send(QsciScintillaBase::SCI_GOTOPOS, 200);
            for (int key = 0; key < 5; ++key) keystroke.runs.push_back(timeIt([&] { typeKeys(editor, 1); }));
            burst.runs.push_back(timeIt([&] { typeKeys(editor, 200); }));
            walTyping.runs.push_back(megabytesOf(path + "-wal"));
            QTest::qWait(3000);
            walIdle.runs.push_back(megabytesOf(path + "-wal"));
            content.model().select(smallId);
            QApplication::processEvents();
            editor.send(QsciScintillaBase::SCI_GOTOPOS, 0);
            small.runs.push_back(timeIt([&] { typeKeys(editor, 200); }));
        }
        if (wants("arrows")) {
            // As a held key repeats: each Down is answered, painted and
            // the next one follows at once.
            content.model().search(QString());
            QWidget* table = content.noteListView()->tableView();
            window->activateWindow();
            QApplication::setActiveWindow(window.get());
            table->setFocus(Qt::OtherFocusReason);
            content.model().select(content.model().notes().front()->id.value_or(QString()));
            QApplication::processEvents();
            double longest = 0;
            const double cpuBefore = cpuMilliseconds();
            for (int key = 0; key < switches; ++key) {
                longest = std::max(longest, timeIt([&] {
                    QTest::keyClick(table, Qt::Key_Down);
                    window->repaint();
                    QApplication::processEvents();
                }));
            }
            arrowCpu.runs.push_back((cpuMilliseconds() - cpuBefore) / switches);
            arrowWorst.runs.push_back(longest);
        }
        if (run == 0 && wants("search")) {
            for (int cycle = 0; cycle < 100; ++cycle) {
                content.model().search(QStringLiteral("v"));
                content.model().search(QString());
                if (cycle == 0) {
                    QTest::qWait(1000);
                    memoryOne.runs.push_back(residentMegabytes());
                }
            }
            QTest::qWait(1000);
            memory.runs.push_back(residentMegabytes());
        }
    }
    // Memory as a user's session leaves it: each figure right after the
    // action and 3 s later.
    std::vector<Timing> memorySteps;
    if (wants("memory")) {
        const auto step = [&memorySteps](const char* name) {
            memorySteps.push_back({name, 150, {residentMegabytes()}});
        };
        // What the setup above read and let go is handed back first: the
        // figures start from what the window itself holds.
        platform::releaseFreedMemory();
        MainWindow window(services);
        window.show();
        window.repaint();
        QApplication::processEvents();
        ViewController& content = *window.viewController();
        QTest::qWait(3000);
        step("memory 3 s after start (MB)");
        for (const QString& id : longIds) {
            content.model().select(id);
            content.noteView()->scintillaView()->viewport()->repaint();
            QApplication::processEvents();
        }
        step("memory right after opening 20 long notes (MB)");
        QTest::qWait(3000);
        step("  3 s later (MB)");
        fakes.panels.savePath = QDir(dir.path()).filePath("export.json").toStdString();
        const double exported = timeIt([&] { content.perform(ViewController::Action::exportToJSON); });
        step("memory right after exporting every note as JSON (MB)");
        QTest::qWait(3000);
        step("  3 s later (MB)");
        std::printf("export of every note as JSON took %.0f ms, %.1f MB\n", exported,
                    megabytesOf(*fakes.panels.savePath));
        for (const QString& query : {QStringLiteral("v"), QStringLiteral("va"), QStringLiteral("zébra")}) {
            content.model().search(query);
            content.noteListView()->repaint();
            QApplication::processEvents();
        }
        content.model().search(QString());
        QApplication::processEvents();
        step("memory right after 3 searches (MB)");
        QTest::qWait(3000);
        step("  3 s later (MB)");
    }
    for (Timing& timing : memorySteps) report(timing);
    for (Timing* timing : {&cold, &coldMemory, &start, &search, &afterEdit, &afterPause, &afterPauseFaults, &narrow, &searchFetch, &broadFetch, &select,
                           &keystroke, &burst, &small, &walTyping, &walIdle, &arrowCpu, &arrowWorst, &memoryOne, &memory})
        report(*timing);
    return 0;
}
