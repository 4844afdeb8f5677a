// Times captures by the real clipboard helper: this program copies each
// text twice (it owns the clipboard like any editor) and measures from the
// second copy until the note is committed in the store. With --load a
// second process keeps writing the store meanwhile. Prints p50/p99 latency,
// lost and duplicated pairs, the helper's memory, and its idle CPU.
#include "platform/workspace.h"
#include "store/note.h"
#include "store/note_store_container.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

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

// Resident memory of a process, in kB.
long rssKb(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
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

// The other writer: changes one note of its own and saves, over and over.
int runWriter() {
    auto container = makeNoteStoreContainer();
    auto context = container->newBackgroundContext();
    auto note = Note::init(*context, "00000000-0000-0000-0000-00000000LOAD", 0, 0, "load", "Plain Text", "");
    StoreError error;
    for (long i = 0;; ++i) {
        note->body = QString("load %1").arg(i);
        note->modifiedAt = static_cast<double>(i);
        if (!context->save(&error)) std::fprintf(stderr, "writer: %s\n", error.description.c_str());
        QThread::msleep(20);
    }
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
    bool load = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--writer") return runWriter();
        if (arg == "--pairs" && i + 1 < argc) pairs = std::atoi(argv[++i]);
        if (arg == "--load") load = true;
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
    QProcess helper;
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.start(QUILLARIUM_BUNDLE_DIR "/Contents/Applications/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard", {});
    if (!helper.waitForStarted()) return 2;
    QElapsedTimer wait;
    wait.start();
    while (!platform::DBusWorkspace::instance().isRunning(kHelperId) && wait.elapsed() < 10000) pump(20);
    const qint64 pid = helper.processId();

    // Idle: settled after start-up, then 30 s without copies.
    pump(5000);
    const long idleRss = rssKb(pid);
    const long ticksBefore = cpuTicks(pid);
    pump(30000);
    const double idleCpu = 100.0 * static_cast<double>(cpuTicks(pid) - ticksBefore) /
                           static_cast<double>(sysconf(_SC_CLK_TCK)) / 30.0;

    QProcess writer;
    if (load) {
        writer.start(QCoreApplication::applicationFilePath(), {"--writer"});
        writer.waitForStarted();
    }

    QClipboard* clipboard = QGuiApplication::clipboard();
    std::vector<double> latencies;
    std::vector<long> rss;
    int lost = 0;
    size_t expected = 0;
    for (int i = 0; i < pairs; ++i) {
        const QString text = QString("pair-%1 captured text").arg(i);
        clipboard->setText(text);
        pump(300);
        clipboard->setText(text);
        QElapsedTimer latency;
        latency.start();
        ++expected;
        bool committed = false;
        while (latency.elapsed() < 3000) {
            if (pairNotes(*container).size() >= expected) {
                committed = true;
                break;
            }
            pump(2);
        }
        if (committed) {
            latencies.push_back(static_cast<double>(latency.nsecsElapsed()) / 1e6);
        } else {
            ++lost;
            --expected;
        }
        if (i % (std::max(pairs / 4, 1)) == 0) rss.push_back(rssKb(pid));
        pump(50);
    }
    pump(2000);
    rss.push_back(rssKb(pid));
    auto notes = pairNotes(*container);
    QSet<QString> bodies;
    for (const auto& note : notes) bodies.insert(note->body.value_or(""));
    const long duplicates = static_cast<long>(notes.size()) - static_cast<long>(bodies.size());

    std::printf("pairs %d%s: captured %lld, lost %d, duplicated %ld\n", pairs, load ? " (store under load)" : "",
                static_cast<long long>(bodies.size()), lost, duplicates);
    std::printf("latency ms: p50 %.1f, p99 %.1f, max %.1f\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("helper idle: RSS %.1f MB, CPU %.2f%% of one core\n", static_cast<double>(idleRss) / 1024.0, idleCpu);
    std::printf("helper RSS over the run (MB):");
    for (long kb : rss) std::printf(" %.1f", static_cast<double>(kb) / 1024.0);
    std::printf("\n");

    if (load) {
        writer.kill();
        writer.waitForFinished();
    }
    helper.terminate();
    helper.waitForFinished(5000);
    QDir(root).removeRecursively();
    return lost == 0 && duplicates == 0 ? 0 : 1;
}
