// Times the editor of the notes window on hard notes: keys per second typed
// at the start, middle and end of a 2 MB code note, of one-line notes of
// 400,000 characters (ASCII and emoji) and of 1,000 pathological lines; the
// time from selecting such a note to the next key handled; Ctrl+End then a
// key; and a keystroke in the find bar. Runs the real window over a store of
// its own, so it needs a display (xvfb-run works). Prints one line per
// measure: median and worst of the runs.
//   editor_bench [--runs N] [--keys N] [--source DIR] [--only NAME] [--at start|middle|end] [--line UNITS]
// The code note and the ASCII line are made of the C++ headers in DIR
// (default /usr/include/c++/12/bits), read in name order; the one-line notes
// hold UNITS UTF-16 units (default 400,000; the note limit is 500,000).
#include "app/editor/note_view.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "app/panels/note_search_header.h"
#include "app/window/main_window.h"
#include "bench/app/window_fakes.h"
#include "store/note_store.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using B = QsciScintillaBase;

struct BenchNote {
    QString id;
    QString name;
    QString language;
    QString body;
};

// The find bar looks for this word, placed at nine tenths of every note.
const QString kFindWord = QStringLiteral("zebraquill");

QString withFindWord(QString body) {
    const qsizetype at = body.size() * 9 / 10;
    // Never between the halves of a surrogate pair.
    const qsizetype safe = at - (body.at(at).isLowSurrogate() ? 1 : 0);
    return body.insert(safe, kFindWord);
}

QString headersText(const QString& folder, qsizetype size) {
    QString text;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.h")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
        if (text.size() >= size) break;
    }
    if (text.isEmpty()) {
        std::fprintf(stderr, "no headers in %s\n", qPrintable(folder));
        std::exit(1);
    }
    while (text.size() < size) text += text;
    text.truncate(size);
    return text;
}

std::vector<BenchNote> benchNotes(const QString& source, qsizetype lineUnits) {
    const QString code = headersText(source, 2 << 20);
    QString line = code.left(lineUnits);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString emoji;
    emoji.reserve(lineUnits);
    for (char32_t c = 0; emoji.size() < lineUnits; ++c) emoji += QChar::fromUcs4(0x1F600 + c % 80);
    const QString units = QLocale(QLocale::English).toString(lineUnits);
    QString ini;
    for (int row = 0; row < 1000; ++row) ini += QStringLiteral("Жя").repeated(125) + QLatin1Char('\n');
    return {{QStringLiteral("code"), QStringLiteral("2 MB C++ code"), QStringLiteral("C++"), withFindWord(code)},
            {QStringLiteral("ascii"), QStringLiteral("one line, %1 ASCII").arg(units), QStringLiteral("C++"), withFindWord(line)},
            {QStringLiteral("emoji"), QStringLiteral("one line, %1 units of emoji").arg(units), QStringLiteral("Plain Text"), withFindWord(emoji)},
            {QStringLiteral("ini"), QStringLiteral("INI, 1,000 lines x 500 bytes of \"Жя\""), QStringLiteral("INI"), withFindWord(ini)}};
}

void seed(NoteStoreContainer& store, const std::vector<BenchNote>& notes) {
    auto context = store.newBackgroundContext();
    double date = 1.6e12;
    Note::init(*context, QStringLiteral("small"), date, date, QStringLiteral("a small note\n"), QStringLiteral("Plain Text"), QString());
    for (const BenchNote& note : notes) {
        date += 1000;
        Note::init(*context, note.id, date, date, note.body, note.language, note.name);
    }
    saveContext(*context);
}

double elapsedMs(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

// One key, handled: typed, reported to the note and painted.
void typeKey(NoteView& editor) {
    QTest::keyClick(editor.scintillaView(), 'x');
    QApplication::processEvents();
}

void jumpToEnd(NoteView& editor) {
    QTest::keyClick(editor.scintillaView(), Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
}

struct Figure {
    QString name;
    std::vector<double> runs;
};

class Figures {
public:
    void add(const QString& name, double value) {
        for (Figure& figure : figures_) {
            if (figure.name == name) {
                figure.runs.push_back(value);
                return;
            }
        }
        figures_.push_back({name, {value}});
    }
    void print() {
        for (Figure& figure : figures_) {
            std::sort(figure.runs.begin(), figure.runs.end());
            std::printf("%-72s median %9.1f  min %9.1f  max %9.1f\n", qPrintable(figure.name),
                        figure.runs[figure.runs.size() / 2], figure.runs.front(), figure.runs.back());
        }
    }

private:
    std::vector<Figure> figures_;
};

// Runs the event loop until the lines shown have their colours (at most a
// minute), so that typing is timed without highlighting still on its way.
void settleStyled(NoteView& editor) {
    QElapsedTimer clock;
    clock.start();
    const auto shownEnd = [&editor] {
        const long last = editor.send(B::SCI_GETFIRSTVISIBLELINE) + editor.send(B::SCI_LINESONSCREEN);
        const long end = editor.send(B::SCI_GETLINEENDPOSITION, static_cast<uintptr_t>(last));
        return std::min(end, editor.send(B::SCI_GETLENGTH));
    };
    while (editor.send(B::SCI_GETENDSTYLED) < shownEnd() && clock.elapsed() < 60'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QTest::qWait(100);
}

// Keys per second at one place, once its lines have their colours; stops
// early when keys are slow, after at least three.
double keysPerSecond(NoteView& editor, long position, int keys) {
    editor.send(B::SCI_GOTOPOS, static_cast<uintptr_t>(position));
    settleStyled(editor);
    QElapsedTimer clock;
    clock.start();
    int typed = 0;
    while (typed < keys && (typed < 3 || clock.elapsed() < 3000)) {
        typeKey(editor);
        ++typed;
    }
    return typed * 1000.0 / elapsedMs(clock);
}

void measureNote(ViewController& content, const BenchNote& note, int keys, const QString& at, Figures& figures) {
    const QString prefix = note.name + QStringLiteral(": ");
    content.model().select(QStringLiteral("small"));
    QTest::qWait(200);

    // A click on the note, then a key at once.
    QElapsedTimer clock;
    clock.start();
    content.model().select(note.id);
    QApplication::processEvents();
    NoteView& editor = *content.noteView();
    typeKey(editor);
    figures.add(prefix + QStringLiteral("select, then one key handled (ms)"), elapsedMs(clock));

    // Ctrl+End right after the note is shown, then a key.
    content.model().select(QStringLiteral("small"));
    QTest::qWait(200);
    content.model().select(note.id);
    QApplication::processEvents();
    clock.restart();
    jumpToEnd(editor);
    typeKey(editor);
    figures.add(prefix + QStringLiteral("select, Ctrl+End, then one key handled (ms)"), elapsedMs(clock));

    const long length = editor.send(B::SCI_GETLENGTH);
    const long middle = editor.send(B::SCI_POSITIONBEFORE, static_cast<uintptr_t>(length / 2 + 1));
    if (at.isEmpty() || at == QLatin1String("start"))
        figures.add(prefix + QStringLiteral("keys/s at the start"), keysPerSecond(editor, 0, keys));
    if (at.isEmpty() || at == QLatin1String("middle"))
        figures.add(prefix + QStringLiteral("keys/s in the middle"), keysPerSecond(editor, middle, keys));
    if (at.isEmpty() || at == QLatin1String("end"))
        figures.add(prefix + QStringLiteral("keys/s at the end"), keysPerSecond(editor, editor.send(B::SCI_GETLENGTH), keys));

    // The find bar searches again on every key typed into it.
    content.perform(ViewController::Action::showFindHeader);
    settleStyled(editor);
    clock.restart();
    for (qsizetype typed = 1; typed <= kFindWord.size(); ++typed) {
        content.noteSearchHeaderView()->parameters().onChangeQueryText(kFindWord.left(typed));
        QApplication::processEvents();
    }
    figures.add(prefix + QStringLiteral("find bar, ms a key typed into it"), elapsedMs(clock) / kFindWord.size());
    content.noteSearchHeaderView()->parameters().onDismiss();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int runs = 3;
    int keys = 30;
    QString source = QStringLiteral("/usr/include/c++/12/bits");
    QString only;
    QString at;
    qsizetype lineUnits = 400'000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
        if (QByteArray(argv[i]) == "--keys") keys = std::max(3, QByteArray(argv[i + 1]).toInt());
        if (QByteArray(argv[i]) == "--source") source = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--only") only = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--at") at = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--line") lineUnits = std::max(1000, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("Quillarium.sqlite").toStdString();
    const std::vector<BenchNote> notes = benchNotes(source, lineUnits);
    seed(*benchwindow::openStore(path), notes);

    auto store = benchwindow::openStore(path);
    benchwindow::Fakes fakes(dir.path());
    MainWindow window(fakes.services(*store));
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    QTest::qWait(500);
    ViewController& content = *window.viewController();
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        for (const BenchNote& note : notes) {
            if (only.isEmpty() || only == note.id) measureNote(content, note, keys, at, figures);
        }
    }
    figures.print();
    return 0;
}
