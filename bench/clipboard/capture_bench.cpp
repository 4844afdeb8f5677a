// Times captures by the real clipboard helper: this program copies each
// text twice (it owns the clipboard like any editor) and measures from the
// second copy until the note is committed in the store. With --load a
// second process keeps writing the store meanwhile (transactions of 1 to
// 200 ms, back to back). With --mute each pair follows a clipboard owner
// that never answers. Prints p50/p95/p99 latency, lost and duplicated pairs,
// the helper's memory, and its idle CPU. --sizes times single captures of
// 0.3, 0.9 and 1.8 MB of Hangul and of ASCII, and the helper's memory at
// start and around three 10 MB captures (emoji, ASCII, Hangul). --large
// makes double copies of 50 MB and 10 MB of ASCII at a person's pace (0.3 s
// apart) and one single 50 MB copy, with the helper's memory 2 s after
// each; before them, its memory 3 s after a double copy of 65 MiB, over
// the cap (--over-cap: that alone). --image holds the clipboard with an owner that offers no text for
// 10 s and counts the helper's requests, with its CPU meanwhile.
// --two-large makes two 50 MB double copies close together and prints the
// helper's peak memory. --indented makes one 50 MB double copy whose lines
// all start with 8 spaces and prints the helper's peak memory against its
// idle size.
#include "platform/workspace.h"
#include "store/note.h"
#include "store/note_store.h"
#include "store/note_store_container.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <random>
#include <sqlite3.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
// Last: Xlib's macros clash with the Qt headers.
#include "store/note_store_location.h"
#include "tests/support/image_clipboard_owner.h"
#include "tests/support/incr_clipboard_owner.h"
#include "tests/support/mute_clipboard_owner.h"
#include "tests/support/served_on_a_thread.h"

namespace {

const QString kHelperId = "com.marlowfen.QuillariumClipboard";

void pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

std::vector<NotePtr> pairNotes(NoteStoreContainer& container) {
    StoreError error;
    auto notes = container.newBackgroundContext()->fetch("pair-", &error);
    return notes ? *notes : std::vector<NotePtr>{};
}

// Resident memory of a process, in kB: all of it, or with "RssAnon" only
// its own (heap, stacks), without the pages of libraries and fonts it has
// read since it started.
long rssKb(qint64 pid, const QByteArray& field = "VmRSS") {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// User + system CPU time of a process, in clock ticks.
long cpuTicks(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLong() + fields.value(12).toLong();  // utime, stime
}

// The other writer: holds the store's write lock for 1 to 200 ms at a time,
// changing one note of its own, over and over with hardly a gap.
int runWriter() {
    auto container = makeNoteStoreContainer();
    auto context = container->newBackgroundContext();
    Note::init(*context, "00000000-0000-0000-0000-00000000LOAD", 0, 0, "load", "Plain Text", "");
    saveContext(*context);
    sqlite3* db = nullptr;
    sqlite3_open(noteStorePath().c_str(), &db);
    sqlite3_busy_timeout(db, 60000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> hold(1, 200);
    for (long i = 0;; ++i) {
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        const std::string update = "UPDATE note SET modified_at = " + std::to_string(i) +
                                   " WHERE id = '00000000-0000-0000-0000-00000000LOAD'";
        sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr);
        QThread::msleep(static_cast<unsigned long>(hold(random)));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        QThread::msleep(1);
    }
}

// -1 while the store is busy.
long noteCount(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM note WHERE id NOT LIKE '%LOAD'", -1, &statement, nullptr);
    long count = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// Copies text twice, 300 ms apart; milliseconds from the second copy until
// the store holds one more note, or a negative value after `limitMs`.
double timeCapture(QClipboard* clipboard, sqlite3* db, const QString& text, int limitMs) {
    long before = noteCount(db);
    while (before < 0) {
        pump(1);
        before = noteCount(db);
    }
    clipboard->setText(text);
    pump(300);
    clipboard->setText(text);
    QElapsedTimer latency;
    latency.start();
    while (latency.elapsed() < limitMs) {
        if (noteCount(db) > before) return static_cast<double>(latency.nsecsElapsed()) / 1e6;
        pump(2);
    }
    return -1;
}

int runSizes(QClipboard* clipboard, sqlite3* db, qint64 pid) {
    const long startRss = rssKb(pid);
    const long startAnon = rssKb(pid, "RssAnon");
    for (const char* script : {"Hangul", "ASCII"}) {
        for (double megabytes : {0.3, 0.9, 1.8}) {
            QString text;
            const bool hangul = std::string(script) == "Hangul";
            // Hangul syllables are three UTF-8 bytes each.
            const qsizetype characters = static_cast<qsizetype>(megabytes * 1e6 / (hangul ? 3 : 1));
            text.reserve(characters);
            for (qsizetype i = 0; i < characters; ++i) {
                if (i % 80 == 79) {
                    text.append(u'\n');
                } else {
                    text.append(hangul ? QChar(static_cast<char16_t>(0xAC00 + (i * 7) % 11172)) : QChar(static_cast<char16_t>(u'a' + i % 26)));
                }
            }
            const double ms = timeCapture(clipboard, db, text, 60000);
            std::printf("%s %.1f MB: %.0f ms\n", script, megabytes, ms);
            pump(500);
        }
    }
    const long before = rssKb(pid);
    // 10 MB of UTF-8 each: emoji (a surrogate pair apiece), ASCII, Hangul.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString big[] = {emoji.repeated(2'500'000), QString(10'000'000, QChar(u'a')),
                           QString(3'333'333, QChar(static_cast<char16_t>(0xD55C)))};
    for (const char* name : {"emoji", "ASCII", "Hangul"}) {
        const double ms = timeCapture(clipboard, db, big[name[0] == 'e' ? 0 : name[0] == 'A' ? 1 : 2], 120000);
        std::printf("%s 10 MB: %.0f ms\n", name, ms);
        // As between the smaller ones: the helper ends its work on the last
        // note before the next pair begins.
        pump(500);
    }
    pump(2000);
    std::printf("helper RSS: %.1f MB at start, %.1f MB before three 10 MB captures (emoji, ASCII, Hangul), "
                "%.1f MB 2 s after\n",
                static_cast<double>(startRss) / 1024.0, static_cast<double>(before) / 1024.0,
                static_cast<double>(rssKb(pid)) / 1024.0);
    std::printf("helper anonymous RSS: %.1f MB at start, %.1f MB after\n", static_cast<double>(startAnon) / 1024.0,
                static_cast<double>(rssKb(pid, "RssAnon")) / 1024.0);
    return 0;
}

// Waits until the helper has used no CPU for half a second (a large text
// takes it seconds to read), at most a minute.
void waitUntilIdle(qint64 pid) {
    QElapsedTimer limit;
    limit.start();
    long last = cpuTicks(pid);
    while (limit.elapsed() < 60000) {
        pump(500);
        const long now = cpuTicks(pid);
        if (now == last) return;
        last = now;
    }
}

// A double copy over the helper's 64 MiB cap (65 MiB of ASCII): no note, and
// the helper's memory 3 s after it fell idle, then 3 s after a small copy.
void runOverCap(QClipboard* clipboard, qint64 pid, double idle) {
    const QString text(65 * 1024 * 1024, QChar(u'o'));
    clipboard->setText(text);
    pump(300);
    clipboard->setText(text);
    waitUntilIdle(pid);
    pump(3000);
    std::printf("double copy of 65 MiB (over the cap, no note): RSS 3 s after: %.1f MB (idle was %.1f MB)\n",
                static_cast<double>(rssKb(pid)) / 1024.0, idle);
    clipboard->setText("small");
    pump(3000);
    std::printf("  after a small copy, 3 s later: %.1f MB\n", static_cast<double>(rssKb(pid)) / 1024.0);
}

int runLarge(QClipboard* clipboard, sqlite3* db, qint64 pid, bool overCapOnly) {
    const double idle = static_cast<double>(rssKb(pid)) / 1024.0;
    std::printf("helper RSS idle: %.1f MB\n", idle);
    runOverCap(clipboard, pid, idle);
    if (overCapOnly) return 0;
    int round = 0;
    for (const qsizetype size : {50'000'000, 50'000'000, 50'000'000, 10'000'000, 10'000'000, 10'000'000}) {
        QString text = QString("large-%1 ").arg(round++);
        text += QString(size - text.size(), QChar(u'a'));
        const double ms = timeCapture(clipboard, db, text, 120000);
        pump(2000);
        std::printf("double copy of %lld MB: %s (%.0f ms); RSS 2 s after: %.1f MB\n",
                    static_cast<long long>(size / 1'000'000), ms >= 0 ? "one note" : "no note", ms,
                    static_cast<double>(rssKb(pid)) / 1024.0);
        clipboard->setText("small");
        pump(2000);
        std::printf("  after a small copy, 2 s later: %.1f MB\n", static_cast<double>(rssKb(pid)) / 1024.0);
    }
    QString single(50'000'000, QChar(u'b'));
    clipboard->setText(single);
    waitUntilIdle(pid);
    pump(2000);
    std::printf("single copy of 50 MB (no note), RSS 2 s after the helper read it: %.1f MB (idle was %.1f MB)\n",
                static_cast<double>(rssKb(pid)) / 1024.0, idle);
    return 0;
}

using testsupport::IncrClipboardOwner;
// Owners of copies and, declared after them so that they end first, the
// threads that serve them.
struct PartOwners {
    std::vector<std::unique_ptr<IncrClipboardOwner>> owners;
    std::vector<std::unique_ptr<testsupport::ServedOnAThread<IncrClipboardOwner>>> serving;
};

// A double copy of `text`, 0.3 s apart. Each copy's owner answers in 1 MiB
// parts (INCR) on a thread of its own, and takes the clipboard on a
// connection of its own: served on the thread that copies, at load the
// transfers held the next copy up for seconds, and the pairs were no double
// copies; and the second copy never cuts the first one's transfer short.
void copyTwiceInParts(PartOwners& parts, const QByteArray& text, const char* name) {
    constexpr int kChunkBytes = 1024 * 1024;
    auto& owners = parts.owners;
    for (int copy = 0; copy < 2; ++copy) {
        auto& owner = copy == 0 ? owners.emplace_back(std::make_unique<IncrClipboardOwner>(text, kChunkBytes))
                                : owners.emplace_back(
                                      std::make_unique<IncrClipboardOwner>(text, kChunkBytes, *owners.back()));
        owner->allow(-1);
        owner->takeAtServerTime();
        parts.serving.push_back(std::make_unique<testsupport::ServedOnAThread<IncrClipboardOwner>>(*owner));
        pump(300);
    }
    // Written before their threads began.
    const auto first = owners[owners.size() - 2]->taken.at(0), second = owners.back()->taken.at(0);
    std::printf("%s: the copies reached the server %lu-%lu ms apart\n", name,
                static_cast<unsigned long>(second.before - first.after),
                static_cast<unsigned long>(second.after - first.before));
}

// A loaded helper may sit idle for a while waiting on an owner: a note
// still on its way is waited for until the helper has done nothing for 3 s.
void waitForNotes(sqlite3* db, qint64 pid, long before, long notes) {
    QElapsedTimer limit;
    limit.start();
    long ticks = cpuTicks(pid);
    QElapsedTimer idleFor;
    idleFor.start();
    while (noteCount(db) - before < notes && idleFor.elapsed() < 3000 && limit.elapsed() < 60000) {
        pump(500);
        if (const long now = cpuTicks(pid); now != ticks) {
            ticks = now;
            idleFor.start();
        }
    }
}

// Two double copies of 50 MB of ASCII close together (each 0.3 s after the
// one before): the notes made, whether each is the text copied to the
// byte, and the helper's peak memory (VmHWM) over them against its idle
// size.
int runTwoLargePairs(sqlite3* db, qint64 pid) {
    const double idle = static_cast<double>(rssKb(pid)) / 1024.0;
    const long before = noteCount(db);
    const auto textOf = [](const char* name) {
        QString text = QString::fromLatin1(name);
        return text + QString(50'000'000 - text.size(), QChar(u'a'));
    };
    PartOwners parts;
    for (const char* name : {"two-large-a ", "two-large-b "}) copyTwiceInParts(parts, textOf(name).toUtf8(), name);
    waitForNotes(db, pid, before, 2);
    pump(2000);
    std::printf("two double copies of 50 MB, 0.3 s apart: %ld notes; helper peak RSS %.1f MB (idle %.1f MB), "
                "%.1f MB 2 s after\n",
                noteCount(db) - before, static_cast<double>(rssKb(pid, "VmHWM")) / 1024.0, idle,
                static_cast<double>(rssKb(pid)) / 1024.0);
    auto container = makeNoteStoreContainer();
    StoreError error;
    int exact = 0;
    for (const char* name : {"two-large-a ", "two-large-b "}) {
        const auto notes = container->newBackgroundContext()->fetch(QString::fromLatin1(name).trimmed(), &error);
        const QString text = textOf(name);
        const bool same = notes && notes->size() == 1 && notes->front()->body.value_or("") == text;
        exact += same ? 1 : 0;
        std::printf("  %s: %lld note(s), %s\n", name, notes ? static_cast<long long>(notes->size()) : -1LL,
                    same ? "the text copied, to the byte" : "NOT the text copied");
    }
    return exact == 2 ? 0 : 1;
}

// One double copy of 50 MB of ASCII whose lines all start with 8 spaces
// (the note loses them): whether the note is the text without them, and
// the helper's peak memory (VmHWM) against its idle size.
int runIndented(sqlite3* db, qint64 pid) {
    const double idle = static_cast<double>(rssKb(pid)) / 1024.0;
    const long before = noteCount(db);
    // No line break at the end: the empty line after it would share no indent.
    const QString line = QStringLiteral("\n") + QString(8, u' ') + QString(71, u'i');
    QString text = QString(8, u' ') + "indented-pair";
    text.reserve(50'000'000);
    while (text.size() + line.size() <= 50'000'000) text += line;
    QString expected = text;
    expected.replace(QString(u'\n') + QString(8, u' '), QString(u'\n'));
    expected.remove(0, 8);
    QElapsedTimer took;
    took.start();
    PartOwners parts;
    copyTwiceInParts(parts, text.toUtf8(), "indented-pair");
    text.clear();
    waitForNotes(db, pid, before, 1);
    const qint64 ms = took.elapsed();
    pump(2000);
    const auto container = makeNoteStoreContainer();
    StoreError error;
    const auto notes = container->newBackgroundContext()->fetch("indented-pair", &error);
    const bool same = notes && notes->size() == 1 && notes->front()->body.value_or("") == expected;
    std::printf("double copy of 50 MB, every line indented by 8 spaces: %ld note(s) within %lld ms, %s; helper peak "
                "RSS %.1f MB (idle %.1f MB), %.1f MB 2 s after\n",
                noteCount(db) - before, static_cast<long long>(ms),
                same ? "the text without its indent" : "NOT the text expected",
                static_cast<double>(rssKb(pid, "VmHWM")) / 1024.0, idle, static_cast<double>(rssKb(pid)) / 1024.0);
    return same ? 0 : 1;
}

int runImage(qint64 pid) {
    testsupport::ImageClipboardOwner image;
    const long ticksBefore = cpuTicks(pid);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 10000) {
        image.answerRequests();
        pump(5);
    }
    const double cpu = 100.0 * static_cast<double>(cpuTicks(pid) - ticksBefore) /
                       static_cast<double>(sysconf(_SC_CLK_TCK)) / 10.0;
    std::printf("owner without text, 10 s: %d requests (%.1f per second); helper CPU %.2f%% of one core\n",
                image.requests, image.requests / 10.0, cpu);
    return 0;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 200;
    bool load = false, mute = false, sizes = false, idle = true, large = false, image = false, overCapOnly = false,
         twoLarge = false, indented = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--writer") return runWriter();
        if (arg == "--pairs" && i + 1 < argc) pairs = std::atoi(argv[++i]);
        if (arg == "--load") load = true;
        if (arg == "--mute") mute = true;
        if (arg == "--sizes") sizes = true;
        if (arg == "--large") large = true;
        if (arg == "--over-cap") large = overCapOnly = true;
        if (arg == "--image") image = true;
        if (arg == "--two-large") twoLarge = true;
        if (arg == "--indented") indented = true;
        if (arg == "--no-idle") idle = false;
    }
    // Private folders for the store and the settings, inherited by the helper.
    char root[] = "/tmp/quill-capture-bench.XXXXXX";
    if (!mkdtemp(root)) return 2;
    for (const char* name : {"config", "data", "runtime"}) QDir().mkpath(QString("%1/%2").arg(root, name));
    QFile::setPermissions(QString("%1/runtime").arg(root), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (std::string(root) + "/runtime").c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);

    auto container = makeNoteStoreContainer();
    sqlite3* db = nullptr;
    sqlite3_open(noteStorePath().c_str(), &db);
    // This process owns the clipboard too: it must never stall on the store,
    // or it becomes a slow owner itself. A busy count reads as "not yet".
    sqlite3_busy_timeout(db, 2);
    QProcess helper;
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QString("%1/helper.log").arg(root));
    helper.start(QUILLARIUM_BUNDLE_DIR "/Contents/Applications/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard", {});
    if (!helper.waitForStarted()) return 2;
    QElapsedTimer wait;
    wait.start();
    while (!platform::DBusWorkspace::instance().isRunning(kHelperId) && wait.elapsed() < 10000) pump(20);
    const qint64 pid = helper.processId();
    QClipboard* clipboard = QGuiApplication::clipboard();
    pump(2000);
    if (sizes || large || image || twoLarge || indented) {
        const int status = sizes      ? runSizes(clipboard, db, pid)
                           : large    ? runLarge(clipboard, db, pid, overCapOnly)
                           : twoLarge ? runTwoLargePairs(db, pid)
                           : indented ? runIndented(db, pid)
                                      : runImage(pid);
        helper.terminate();
        helper.waitForFinished(5000);
        // Why a pair made no note, should one not.
        QFile log(QString("%1/helper.log").arg(root));
        if (twoLarge && log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.isEmpty()) std::printf("helper: %s\n", line.constData());
        }
        QDir(root).removeRecursively();
        return status;
    }

    // Idle: settled after start-up, then 30 s without copies.
    long idleRss = rssKb(pid);
    double idleCpu = 0;
    if (idle) {
        pump(3000);
        idleRss = rssKb(pid);
        const long ticksBefore = cpuTicks(pid);
        pump(30000);
        idleCpu = 100.0 * static_cast<double>(cpuTicks(pid) - ticksBefore) /
                  static_cast<double>(sysconf(_SC_CLK_TCK)) / 30.0;
    }

    QProcess writer;
    if (load) {
        writer.start(QCoreApplication::applicationFilePath(), {"--writer"});
        writer.waitForStarted();
    }

    std::vector<double> latencies;
    std::vector<long> rss;
    int late = 0;
    for (int i = 0; i < pairs; ++i) {
        if (mute) {
            testsupport::MuteClipboardOwner owner;
            pump(300);
        }
        const double ms = timeCapture(clipboard, db, QString("pair-%1 captured text").arg(i), 3000);
        if (ms >= 0) {
            latencies.push_back(ms);
        } else {
            ++late;
        }
        if (i % (std::max(pairs / 4, 1)) == 0) rss.push_back(rssKb(pid));
        pump(50);
    }
    // Late captures may still be waiting for the store: a minute to land.
    for (QElapsedTimer settle; settle.isValid() ? settle.elapsed() < 70000 : (settle.start(), true);) {
        if (pairNotes(*container).size() >= static_cast<size_t>(pairs)) break;
        pump(100);
    }
    rss.push_back(rssKb(pid));
    auto notes = pairNotes(*container);
    QSet<QString> bodies;
    for (const auto& note : notes) bodies.insert(note->body.value_or(""));
    const long duplicates = static_cast<long>(notes.size()) - static_cast<long>(bodies.size());
    const long lost = pairs - static_cast<long>(bodies.size());
    for (int i = 0; i < pairs && lost > 0; ++i) {
        if (!bodies.contains(QString("pair-%1 captured text").arg(i))) std::printf("lost: pair-%d\n", i);
    }
    QFile log(QString("%1/helper.log").arg(root));
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (!line.isEmpty()) std::printf("helper: %s\n", line.constData());
        }
    }

    std::printf("pairs %d%s%s: captured %lld, lost %ld, duplicated %ld, later than 3 s %d\n", pairs,
                load ? " (store under load)" : "", mute ? " (each after a mute owner)" : "",
                static_cast<long long>(bodies.size()), lost, duplicates, late);
    std::printf("latency ms: p50 %.1f, p95 %.1f, p99 %.1f, max %.1f\n", percentile(latencies, 0.5),
                percentile(latencies, 0.95), percentile(latencies, 0.99), percentile(latencies, 1.0));
    if (idle) {
        std::printf("helper idle: RSS %.1f MB, CPU %.2f%% of one core\n", static_cast<double>(idleRss) / 1024.0,
                    idleCpu);
    }
    std::printf("helper RSS over the run (MB):");
    for (long kb : rss) std::printf(" %.1f", static_cast<double>(kb) / 1024.0);
    std::printf("\n");

    if (load) {
        writer.kill();
        writer.waitForFinished();
    }
    helper.terminate();
    helper.waitForFinished(5000);
    sqlite3_close(db);
    QDir(root).removeRecursively();
    return lost == 0 && duplicates == 0 ? 0 : 1;
}
