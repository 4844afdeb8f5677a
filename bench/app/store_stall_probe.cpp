// The longest time the notes window's event loop stands still while another
// process holds the store's write lock (BEGIN IMMEDIATE) for 10 s, and the
// user types, pauses, searches and types on meanwhile. A timer ticks every
// 5 ms; the longest gap between two ticks, less the 5 ms, is the stall.
// The same script runs once without the lock for comparison. At the end it
// checks that every typed character reached the store.
//   store_stall_probe [--notes DIR]   (DIR: files whose texts seed the notes)
#include "app/editor/note_view.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "app/window/main_window.h"
#include "bench/app/window_fakes.h"
#include "platform/fatal.h"
#include "store/note_store.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {


// The stall figures so far; printed by the fatal-error hook too, since a
// fatal error ends the process before the probe can report.
struct Stalls {
    QElapsedTimer clock;
    qint64 lastTick = -1;
    double longest = 0;
    const char* phase = "";
    std::map<std::string, double> byPhase;
    void tick() {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0) {
            const double stall = double(now - lastTick - 5);
            longest = std::max(longest, stall);
            double& ofPhase = byPhase[phase];
            ofPhase = std::max(ofPhase, stall);
        }
        lastTick = now;
    }
} stalls;

// The stall in progress counts: the fatal error ends it.
void printSoFar(const std::string& line) {
    stalls.tick();
    std::printf("ended by a fatal error after %.1f s in \"%s\": %s\nlongest stall so far %.0f ms\n",
                stalls.clock.elapsed() / 1000.0, stalls.phase, line.c_str(), stalls.longest);
    std::fflush(stdout);
}

void seed(NoteStoreContainer& store, const QString& folder) {
    auto context = store.newBackgroundContext();
    int count = 0;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext() && count < 2000) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.read(1 << 20));
        if (text.isEmpty()) continue;
        Note::init(*context, QStringLiteral("note-%1").arg(count), 1.6e12 + count, 1.6e12 + count, text,
                   QStringLiteral("C++"), QString());
        ++count;
    }
    saveContext(*context);
    std::printf("seeded %d notes from %s\n", count, qPrintable(folder));
}

// Runs the event loop for `milliseconds`, ticking every 5 ms.
void run(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Script {
    const char* name;
    std::function<void()> step;
};

// Types `keys` keys 60 ms apart.
void type(NoteView& editor, int keys, int* typed) {
    for (int key = 0; key < keys; ++key) {
        QTest::keyClick(editor.scintillaView(), 'q');
        ++*typed;
        run(60);
    }
}

double measure(MainWindow& window, bool locked, const std::string& path, int* typed) {
    ViewController& vc = *window.viewController();
    NoteView& editor = *vc.noteView();
    QProcess holder;
    if (locked) {
        holder.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys, time\n"
                                     "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                     "c.execute('BEGIN IMMEDIATE')\n"
                                     "print('held', flush=True)\n"
                                     "time.sleep(10)\n"),
                      QString::fromStdString(path)});
        holder.waitForReadyRead(30000);
        if (!holder.readLine().startsWith("held")) {
            std::fprintf(stderr, "the lock holder did not start: %s\n", qPrintable(holder.errorString()));
            std::exit(1);
        }
    }
    stalls.longest = 0;
    stalls.lastTick = -1;
    stalls.byPhase.clear();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] { stalls.tick(); });
    tick.start(5);
    run(50);
    vc.model().select(vc.model().notes().front()->id.value_or(QString()));
    editor.grabFocus();
    const Script script[] = {
        {"typing", [&] { type(editor, 20, typed); }},
        {"pause after typing", [&] { run(2500); }},
        {"going to the search field", [&] { window.focusSearchField(); run(300); }},
        {"searching", [&] {
             for (const char* text : {"v", "va", "val", "valu", "value"}) {
                 vc.model().search(QString::fromLatin1(text));
                 run(150);
             }
             vc.model().search(QString());
             run(150);
         }},
        {"typing after the search", [&] {
             vc.model().select(vc.model().notes().front()->id.value_or(QString()));
             editor.grabFocus();
             type(editor, 30, typed);
         }},
        {"until the lock ends", [&] { run(locked ? 4000 : 0); }},
    };
    for (const Script& step : script) {
        stalls.phase = step.name;
        step.step();
    }
    tick.stop();
    if (locked) holder.waitForFinished(30000);
    for (const Script& step : script) std::printf("  %-28s %6.0f ms\n", step.name, stalls.byPhase[step.name]);
    return stalls.longest;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QString folder = QStringLiteral("/usr/include/c++/12/bits");
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--notes") folder = QString::fromLocal8Bit(argv[i + 1]);
    platform::setFatalErrorPresenter(printSoFar);
    stalls.clock.start();

    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("Quillarium.sqlite")).toStdString();
    auto store = benchwindow::openStore(path);
    seed(*store, folder);
    const auto countTyped = [&] {
        auto check = store->newBackgroundContext();
        int count = 0;
        for (const NotePtr& note : fetchNotes(*check)) count += static_cast<int>(note->body.value_or(QString()).count(u'q'));
        return count;
    };
    const int seeded = countTyped();
    benchwindow::Fakes fakes(dir.path());
    MainWindow window(fakes.services(*store));
    window.show();
    run(500);

    int typed = 0;
    const double free = measure(window, false, path, &typed);
    std::printf("longest stall, store free:                %6.0f ms\n", free);
    std::fflush(stdout);
    const double locked = measure(window, true, path, &typed);
    std::printf("longest stall, write lock held 10 s:      %6.0f ms\n", locked);
    run(3000);  // the last saves go through

    std::printf("typed %d keys; typed keys in the store: %d\n", typed, countTyped() - seeded);
    return 0;
}
