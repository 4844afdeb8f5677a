// Stalls of the notes window's event loop during long work, measured from a
// separate X client (ping_probe: _NET_WM_PING every 20 ms):
//   stall_bench --probe PING_PROBE --store FILE --only export   JSON export of every note
//   stall_bench --probe PING_PROBE --store FILE --only import --file JSON
//                 imports JSON into a copy of FILE, then the resident memory
//                 3 s after the import and that of a fresh start on that copy;
//                 with --lock SECONDS another process holds the store's write
//                 lock for that long from just before the import, and the
//                 notes stored when it ends and after the lock are counted;
//                 with --typing MS a key is typed into a new note every MS
//                 milliseconds until the import ends
//   stall_bench --probe PING_PROBE --store FILE --only repair
//                 damages the search copies of a copy of FILE, adds a note
//                 and waits until its save is written and the damaged
//                 tables made again; says so when no repair was seen
//   stall_bench --probe PING_PROBE --store FILE --only add
//                 adds a note to a copy of FILE, as New Note does: for 3 s,
//                 which takes in its save and the reading ahead once saves
//                 pause
//   stall_bench --probe PING_PROBE --store FILE --only typing
//                 in a new note of a copy of FILE, a key every 2.6 s, 8 keys:
//                 each the first after the window caught up while idle
//   stall_bench --probe PING_PROBE --store FILE --only burst
//                 in a new note of a copy of FILE, a key every 5 ms, 1,000
//                 keys, until every save is in and the idle catch-up ran
//   stall_bench --probe PING_PROBE --store FILE --only repair-search
//                 the same damage, found by a search typed in the window:
//                 until the list shows the search's notes
//   stall_bench --probe PING_PROBE --store FILE --only remake
//                 removes a copy of FILE under the window, as rm does: until
//                 it is written again at its path and every save with it
//   stall_bench --probe PING_PROBE --store FILE --only merge
//                 removes a copy of FILE while another program makes a store
//                 there, which then takes the path with one capture: until
//                 every note is merged into it
//   stall_bench --probe PING_PROBE --store FILE --only backup
//                 moves a copy of FILE made before a note was typed (a backup)
//                 to the path under the window: until every note is merged
//                 with it
//   stall_bench --probe PING_PROBE --store FILE --only merge-close
//                 the merge above, with Close asked twice as the merge starts and
//                 "Close and Save Them Later" chosen: until the merge ended
//   stall_bench --probe PING_PROBE --only open --file TEXT --language NAME
//                 opens a note holding TEXT from a note of one line, REPEAT
//                 times with --repeat (each a new document: a line the
//                 highlighter stops logs "Highlighting stopped early" once)
// The probe goes on 1 s after an export ends and 3 s after an import, while
// the window lets go of what the work left.
// Prints the probe's line (worst answer, answers over 100 ms; after Close,
// until the window went) and how long the work took, then the loop's own
// gaps with the CPU time the window's thread spent in each: a long gap with
// little CPU time is a busy machine's, not the window's work. With
// GAPS_CLOCK set it prints the monotonic time the gaps count from, to line
// them up with `perf record -k CLOCK_MONOTONIC`; GAPS_OVER=MS notes gaps over
// MS instead of 50 ms, to find a turn a busy machine does not stretch.
// Run under an X server with no window manager.
#include "app/editor/note_view.h"
#include "app/notes/note_store_access.h"
#include "app/notes/notes_model.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/view_controller.h"
#include "app/window/main_window.h"
#include "bench/app/resident_memory.h"
#include "bench/app/window_fakes.h"
#include "store/note_store.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

// The heap's share of the resident memory: what is in use, and what is
// free but kept.
void printHeap() {
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  heap in use %.0f MB, free and kept %.0f MB\n", heap.uordblks / 1e6, heap.fordblks / 1e6);
}

// The window's event loop seen from inside: a timer due every 5 ms; each
// gap over 50 ms beyond that is noted with when it began and the CPU time
// the window's thread spent in it. A gap with little CPU time is the thread
// waiting (for a lock, a disk, or a busy machine's processor); one full of
// it is work done on that thread. It goes on after the window is gone
// (Close), where the probe cannot see.
class LoopGaps {
public:
    LoopGaps() {
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            const double cpu = threadCpuMs();
            if (const qint64 gap = now - last_ - 5; gap > over_) gaps_.push_back({last_, gap, cpu - lastCpu_});
            last_ = now;
            lastCpu_ = cpu;
        });
        clock_.start();
        if (qEnvironmentVariableIsSet("GAPS_CLOCK"))
            std::printf("gaps clock at %.3f\n", clock_.msecsSinceReference() / 1000.0);
        lastCpu_ = threadCpuMs();
        tick_.start(5);
    }
    void print() const {
        qint64 worst = 0;
        double worstCpu = 0;
        int over100 = 0;
        for (const Gap& gap : gaps_) {
            worst = std::max(worst, gap.ms);
            worstCpu = std::max(worstCpu, gap.cpuMs);
            over100 += gap.ms > 100;
        }
        std::printf("  loop: worst gap %lld ms, over 100 ms %d, most CPU in a gap %.0f ms", static_cast<long long>(worst),
                    over100, worstCpu);
        // The first dozen, then every one over 100 ms.
        for (size_t i = 0; i < gaps_.size(); ++i) {
            if (i >= 12 && gaps_[i].ms <= 100) continue;
            std::printf("%s %lld ms (CPU %.0f) at %.2f s", i == 0 ? ";" : ",", static_cast<long long>(gaps_[i].ms),
                        gaps_[i].cpuMs, gaps_[i].at / 1000.0);
        }
        std::printf("\n");
    }

private:
    struct Gap {
        qint64 at, ms;
        double cpuMs;
    };
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
    QTimer tick_;
    QElapsedTimer clock_;
    const qint64 over_ = qEnvironmentVariableIsSet("GAPS_OVER") ? qEnvironmentVariableIntValue("GAPS_OVER") : 50;
    qint64 last_ = 0;
    double lastCpu_ = 0;
    std::vector<Gap> gaps_;
};

// Runs `work`, then waits until `done`, while the probe pings the window.
void underProbe(const QString& probe, const MainWindow& window, const char* what, const std::function<void()>& work,
                const std::function<bool()>& done, int afterMs = 300) {
    QProcess pinger;
    pinger.start(probe, {QStringLiteral("--window"), QString::number(window.winId())});
    pinger.waitForStarted();
    QTest::qWait(500);
    QElapsedTimer timer;
    timer.start();
    LoopGaps gaps;
    work();
    if (!QTest::qWaitFor(done, 600000)) std::printf("%s did not end within 10 minutes\n", what);
    const double seconds = timer.elapsed() / 1000.0;
    QTest::qWait(afterMs);
    pinger.terminate();
    pinger.waitForFinished();
    std::printf("%s: %.2f s; %s", what, seconds, pinger.readAllStandardOutput().constData());
    gaps.print();
    std::fflush(stdout);
}

// Another process holding the store's write lock for `seconds`.
void holdLock(QProcess& holder, const QString& path, int seconds) {
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys, time\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('BEGIN IMMEDIATE')\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(float(sys.argv[2]))\n"),
                  path, QString::number(seconds)});
    holder.waitForReadyRead(30000);
    if (!holder.readLine().startsWith("held")) {
        std::fprintf(stderr, "the lock holder did not start\n");
        std::exit(1);
    }
}

// Garbage over the first page of a table's tree, as a failing disk leaves
// it: the next save that writes the table fails as damaged.
void damageTable(const QString& path, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema WHERE name = ?1",
                       -1, &select, nullptr);
    sqlite3_bind_text(select, 1, table, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    const long page = found ? sqlite3_column_int(select, 0) : 0, pageSize = found ? sqlite3_column_int(select, 1) : 0;
    sqlite3_finalize(select);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile file(path);
    if (!found || !file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize)) {
        std::fprintf(stderr, "cannot damage %s\n", table);
        std::exit(1);
    }
    file.write(QByteArray(4096, '\x5a'));
}

// Runs `sql` on a connection of its own, as another program would.
void runSql(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
}

// Notes in the file, read by a connection of its own (-1: busy).
long long storedNotes(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM note", -1, &count, nullptr);
    const long long notes = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QString probe, storePath, only, file, language = QStringLiteral("C++");
    int repeat = 1, lockSeconds = 0, typingMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (option == "--probe") probe = value;
        else if (option == "--store") storePath = value;
        else if (option == "--only") only = value;
        else if (option == "--file") file = value;
        else if (option == "--language") language = value;
        else if (option == "--repeat") repeat = value.toInt();
        else if (option == "--lock") lockSeconds = value.toInt();
        else if (option == "--typing") typingMs = value.toInt();
    }
    QTemporaryDir scratch;
    benchwindow::Fakes fakes(scratch.path());
    const bool repairs = only == "repair" || only == "repair-search";
    const bool fileSteps = only == "remake" || only == "merge" || only == "merge-close" || only == "backup";
    const bool keys = only == "typing" || only == "burst";
    if (only == "import" || only == "open" || only == "add" || keys || repairs || fileSteps) {
        const QString copy = scratch.filePath(QStringLiteral("Quillarium.sqlite"));
        if (!storePath.isEmpty()) QFile::copy(storePath, copy);
        storePath = copy;
    }
    if (repairs) damageTable(storePath, "note_search");
    if (only == "open") {
        auto store = benchwindow::openStore(storePath.toStdString());
        auto context = store->newBackgroundContext();
        QFile text(file);
        if (!text.open(QIODevice::ReadOnly)) return 1;
        Note::init(*context, QStringLiteral("large"), 1.7e12, 1.7e12, QString::fromUtf8(text.readAll()), language, QString());
        Note::init(*context, QStringLiteral("small"), 1.8e12, 1.8e12, QStringLiteral("one line"), language, QString());
        saveContext(*context);
    }
    auto store = benchwindow::openStore(storePath.toStdString());
    auto window = std::make_unique<MainWindow>(fakes.services(*store));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    ViewController& content = *window->viewController();
    // Repairs that ended, counted from before the window's own work at start,
    // which could find the damage first.
    int repairsEnded = 0;
    NoteStoreAccess& access = content.storeAccess();
    access.onRepaired = [&repairsEnded, relist = access.onRepaired] {
        ++repairsEnded;
        if (relist) relist();
    };
    QTest::qWait(3000);  // the window's own work after it appears
    if (repairsEnded > 0) std::printf("a repair ended before the work: the damage was found at start\n");

    if (only == "export") {
        const QString out = scratch.filePath(QStringLiteral("out.json"));
        fakes.panels.savePath = out.toStdString();
        underProbe(probe, *window, "export", [&] { window->action(QStringLiteral("Export as JSON…"))->trigger(); },
                   [&] { return QFileInfo::exists(out); }, 1000);
        std::printf("exported %.1f MB\n", QFileInfo(out).size() / 1e6);
    } else if (only == "import") {
        fakes.panels.openPath = file.toStdString();
        // Each key a save of that note, joining the import's wait under a lock.
        QTimer typing;
        typing.setInterval(typingMs);
        QObject::connect(&typing, &QTimer::timeout, [&] {
            if (!content.exchangeRunning()) typing.stop();
            else QTest::keyClick(content.noteView()->scintillaView(), Qt::Key_X);
        });
        if (typingMs > 0) {
            content.perform(ViewController::Action::addNote);
            QTest::qWait(1000);
        }
        const size_t before = content.model().notes().size();
        // Waiting for the holder to start would hold the window: done first.
        QProcess holder;
        if (lockSeconds > 0) holdLock(holder, storePath, lockSeconds);
        underProbe(probe, *window, "import",
                   [&] {
                       window->action(QStringLiteral("Import from JSON…"))->trigger();
                       if (typingMs > 0) typing.start();
                   },
                   // Under a lock, until what waits is saved too.
                   [&] { return !content.exchangeRunning() && !content.storeAccess().hasPendingSaves(); }, 3000);
        if (lockSeconds > 0) {
            std::printf("the lock was held %d s\n", lockSeconds);
            holder.waitForFinished(600000);
            QTest::qWait(1000);
        }
        const double after = residentMegabytes();
        std::printf("notes listed %zu -> %zu, in the file %lld; resident 3 s after: %.0f MB\n", before,
                    content.model().notes().size(), storedNotes(storePath), after);
        printHeap();
        window.reset();
        store.reset();
        // The memory of the same program started afresh on the same store,
        // as far as the process can be made fresh: the window and store anew.
        std::fflush(stdout);
        QProcess fresh;
        fresh.setProcessChannelMode(QProcess::ForwardedChannels);
        fresh.start(QCoreApplication::applicationFilePath(), {"--only", "fresh", "--store", storePath});
        fresh.waitForFinished(120000);
    } else if (only == "repair") {
        // A new note's search copy is written with it: its first save finds
        // the damage, so the probe runs from before that save.
        QElapsedTimer sinceSaved;
        const int before = repairsEnded;
        underProbe(probe, *window, "repair", [&] { content.perform(ViewController::Action::addNote); },
                   [&] {
                       if (content.storeAccess().hasPendingSaves()) return false;
                       if (repairsEnded > before) return true;
                       // Saved with no repair: given a moment for one to end.
                       if (!sinceSaved.isValid()) sinceSaved.start();
                       return sinceSaved.elapsed() > 5000;
                   },
                   3000);
        if (repairsEnded == before)
            std::printf("no repair was seen: the save found no damage, so the time above is an ordinary save's\n");
        std::printf("status: \"%s\"\n", qPrintable(window->storeStatusText()));
    } else if (only == "add") {
        const size_t before = content.model().notes().size();
        QElapsedTimer since;
        underProbe(probe, *window, "add",
                   [&] {
                       since.start();
                       content.perform(ViewController::Action::addNote);
                   },
                   [&] { return since.elapsed() > 3000 && !content.storeAccess().hasPendingSaves(); });
        std::printf("listed %zu -> %zu, in the file %lld\n", before, content.model().notes().size(),
                    storedNotes(storePath));
    } else if (keys) {
        const bool burst = only == "burst";
        const int count = burst ? 1000 : 8;
        content.perform(ViewController::Action::addNote);
        QTest::qWait(3000);
        int typed = 0;
        QElapsedTimer sinceLast;
        QTimer typing;
        typing.setInterval(burst ? 5 : 2600);
        QObject::connect(&typing, &QTimer::timeout, [&] {
            QTest::keyClick(content.noteView()->scintillaView(), Qt::Key_X);
            sinceLast.start();
            if (++typed == count) typing.stop();
        });
        underProbe(probe, *window, burst ? "burst" : "typing",
                   [&] {
                       QTest::keyClick(content.noteView()->scintillaView(), Qt::Key_X);
                       sinceLast.start();
                       typed = 1;
                       typing.start();
                   },
                   // The idle catch-up after the last key is in it too.
                   [&] {
                       return typed == count && sinceLast.elapsed() > 2600 &&
                              !content.storeAccess().hasPendingSaves();
                   });
        std::printf("keys %d; in the file %lld notes; log %.1f MB\n", typed, storedNotes(storePath),
                    QFileInfo(storePath + "-wal").size() / 1e6);
    } else if (only == "repair-search") {
        const size_t before = content.model().notes().size();
        // The titles "Title 12", "Title 120"...: fewer notes than all.
        underProbe(probe, *window, "repair-search", [&] { content.model().search(QStringLiteral("title 12")); },
                   [&] { return content.model().notes().size() != before; }, 3000);
        std::printf("listed %zu -> %zu; status: \"%s\"\n", before, content.model().notes().size(),
                    qPrintable(window->storeStatusText()));
    } else if (fileSteps) {
        const std::string path = storePath.toStdString();
        const auto removeStore = [&] {
            for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
        };
        // A copy as it was before the new note.
        const std::string backup = path + ".backup";
        if (only == "backup") runSql(storePath, "VACUUM INTO '" + backup + "'");
        // Typed into a new note, so that a save waits for the store too.
        content.perform(ViewController::Action::addNote);
        QTest::qWait(1000);
        if (only == "backup") {
            underProbe(probe, *window, "backup",
                       [&] {
                           std::rename(backup.c_str(), path.c_str());
                           QTest::keyClicks(content.noteView()->scintillaView(), "x");
                       },
                       [&] { return !content.storeAccess().hasPendingSaves(); }, 1000);
        } else if (only == "remake") {
            underProbe(probe, *window, "remake",
                       [&] {
                           removeStore();
                           QTest::keyClicks(content.noteView()->scintillaView(), "x");
                       },
                       // Past the read-ahead 2 s after the key's save, which
                       // reads the order of the file made again.
                       [&] { return QFileInfo::exists(storePath) && !content.storeAccess().hasPendingSaves(); }, 3000);
        } else {
            const std::string made = path + ".capture";
            {
                auto helper = benchwindow::openStore(made);
                auto context = helper->newBackgroundContext();
                const double now = QDateTime::currentMSecsSinceEpoch();
                Note::init(*context, QStringLiteral("capture"), now, now, QStringLiteral("captured"),
                           QStringLiteral("Plain Text"), QString());
                saveContext(*context);
            }
            // Another program is making a store at the path: the window waits.
            removeStore();
            QFile(storePath).open(QIODevice::WriteOnly);
            QFile journal(storePath + "-journal");
            journal.open(QIODevice::WriteOnly);
            journal.write("being made");
            journal.close();
            QTest::keyClicks(content.noteView()->scintillaView(), "x");
            QTest::qWait(1500);
            const bool closing = only == "merge-close";
            fakes.alerts.answer = 1;
            underProbe(probe, *window, closing ? "merge-close" : "merge",
                       [&] {
                           std::rename(made.c_str(), path.c_str());
                           std::remove((path + "-journal").c_str());
                           if (!closing) return;
                           // The step starts at the window's next look; Close comes as it runs.
                           content.storeAccess().fileWatcher().check();
                           window->close();
                           window->close();
                       },
                       [&] {
                           return closing ? !content.storeAccess().store().followStepUnderWay()
                                          : !content.storeAccess().hasPendingSaves();
                       },
                       1000);
        }
        QTest::qWait(500);  // the list read anew after the step
        std::printf("notes in the file %lld, listed %zu; status: \"%s\"\n", storedNotes(storePath),
                    content.model().notes().size(), qPrintable(window->storeStatusText()));
    } else if (only == "fresh") {
        std::printf("fresh start on that store: resident %.0f MB\n", residentMegabytes());
        printHeap();
    } else if (only == "open") {
        content.model().select(QStringLiteral("small"));
        QTest::qWait(1000);
        QElapsedTimer since;
        underProbe(probe, *window, "open",
                   [&] {
                       since.start();
                       content.model().select(QStringLiteral("large"));
                   },
                   [&] { return since.elapsed() > 2000; });
        for (int i = 1; i < repeat; ++i) {
            content.model().select(QStringLiteral("small"));
            QTest::qWait(300);
            content.model().select(QStringLiteral("large"));
            QTest::qWait(2000);
        }
    } else {
        std::fprintf(stderr, "usage: stall_bench --probe PATH (--only export|import|open|add|typing|burst|repair|repair-search|remake|merge|merge-close|backup) ...\n");
        return 2;
    }
    return 0;
}
