// Times how long handing a short capture over holds the thread that watches
// the clipboard: the spool's write of it (JSON, write, flush to disk, rename),
// repeated, with the median and the worst. With --beside-large a 50 MB
// capture is spooled again and again on another thread meanwhile, as the
// capture thread spools a large copy.
//   clipboard_spool_bench [--characters N] [--text ascii|hangul|controls]
//                         [--runs N] [--beside-large]
#include "clipboard/capture_spool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

QString textOf(const QString& kind, qsizetype characters) {
    const QChar unit = kind == "hangul" ? QChar(0xD55C) : kind == "controls" ? QChar(0x1F) : QChar('x');
    return QString(characters, unit);
}

qsizetype argumentAfter(const QStringList& arguments, const char* flag, qsizetype fallback) {
    const qsizetype at = arguments.indexOf(QLatin1String(flag));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toLongLong() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype characters = argumentAfter(arguments, "--characters", 256 * 1024);
    const int runs = int(argumentAfter(arguments, "--runs", 40));
    const qsizetype textAt = arguments.indexOf(QStringLiteral("--text"));
    const QString kind = textAt >= 0 && textAt + 1 < arguments.size() ? arguments[textAt + 1] : "ascii";
    // In $TMPDIR: give one on the disk of the spool, not a memory file system.
    QTemporaryDir folder(QDir::tempPath() + "/spool-bench-XXXXXX");
    const clipboard::CaptureSpool spool(folder.path());

    std::atomic<bool> done = false;
    std::thread large;
    const bool besideLarge = arguments.contains("--beside-large");
    if (besideLarge) {
        large = std::thread([&] {
            const clipboard::CapturedNote note{"LARGE", 1, textOf("ascii", 50 * 1024 * 1024)};
            QString why;
            while (!done) spool.keep(note, &why);
        });
    }
    const QString body = textOf(kind, characters);
    std::vector<double> held;
    for (int run = 0; run < runs; ++run) {
        const clipboard::CapturedNote note{QString("SHORT-%1").arg(run), 2, body};
        QString why;
        QElapsedTimer timer;
        timer.start();
        if (!spool.keep(note, &why)) {
            std::fprintf(stderr, "spool failed: %s\n", qPrintable(why));
            return 1;
        }
        held.push_back(double(timer.nsecsElapsed()) / 1e6);
        spool.remove(note.id);
    }
    done = true;
    if (large.joinable()) large.join();
    std::sort(held.begin(), held.end());
    std::printf("%lld characters (%s)%s: median %.2f ms, p90 %.2f ms, worst %.2f ms over %d spools\n",
                static_cast<long long>(characters), qPrintable(kind),
                besideLarge ? " beside 50 MB spools" : "",
                held[held.size() / 2], held[held.size() * 9 / 10], held.back(), runs);
    return 0;
}
