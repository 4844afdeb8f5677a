/*
 * Runs the highlight dump program as a child process and checks what it prints and how it exits. A
 * test writes its text to a temporary file or pipes it in, and dump returns the exit status and
 * both outputs. An output row holds the line number, the state at the line's end, and then tokens
 * as start:length:type or, with --styles, runs as style*length.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace {

struct DumpRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Uses EXPECT because the ASSERT macros need a function that returns void.
DumpRun dump(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(HIGHLIGHT_DUMP), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Gives the child its end of input; without it, a run that reads standard input would go on
    // waiting.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

class HighlightDump : public ::testing::Test {
protected:
    // The file closes on return, so its content is on disk before the program starts. A second
    // call in the same test replaces the first content.
    QString write(const QByteArray& content) {
        const QString path = directory.filePath(QStringLiteral("sample.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QTemporaryDir directory;
};

// LF, CR LF and a lone CR each end a line.
const QByteArray luaSample = "local x = 1 -- c\r\n--[[ a\rb ]] s = \"q\"";

TEST_F(HighlightDump, TokensPerLine) {
    const DumpRun run = dump({QStringLiteral("Lua"), write(luaSample)});
    EXPECT_EQ(run.exitCode, 0);
    // The lone CR ends row 1 inside the comment, so its state carries over and the first four
    // bytes of row 2, "b ]]", are still comment.
    EXPECT_EQ(run.out,
              "0\troot\t0:5:keyword.local 5:1: 6:1:identifier 7:1: 8:1:delimiter 9:1: 10:1:number 11:1: "
              "12:4:comment\n"
              "1\troot:comment.\t0:4:comment 4:2:comment\n"
              "2\troot\t0:2:comment 2:2:comment 4:1: 5:1:identifier 6:1: 7:1:delimiter 8:1: 9:1:string 10:1:string "
              "11:1:string\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(HighlightDump, StyleRunsPerLine) {
    const DumpRun run = dump({QStringLiteral("--styles"), QStringLiteral("Lua"), write(luaSample)});
    EXPECT_EQ(run.exitCode, 0);
    // Neighbours with the same style merge: the two comment tokens of row 2 become 1*4, and " s =
    // " becomes 0*5.
    EXPECT_EQ(run.out,
              "0\troot\t12*5,0*5,3*1,0*1,1*4\n"
              "1\troot:comment.\t1*6\n"
              "2\troot\t1*4,0*5,8*3\n");
}

TEST_F(HighlightDump, StandardInputAndEscapedStates) {
    const DumpRun run = dump({QStringLiteral("C++"), QStringLiteral("-")}, "R\"%(x\n");
    EXPECT_EQ(run.exitCode, 0);
    // The raw string's delimiter % is written as %25 in the state. The final LF opens an empty
    // second line that keeps this state.
    EXPECT_EQ(run.out, "0\troot:raw.%25\t0:4:string.raw.begin 4:1:string.raw\n1\troot:raw.%25\t\n");
}

TEST_F(HighlightDump, EmptyFileIsOneEmptyLine) {
    EXPECT_EQ(dump({QStringLiteral("Plain Text"), write("")}).out, "0\troot\t\n");
    EXPECT_EQ(dump({QStringLiteral("--styles"), QStringLiteral("Plain Text"), write("")}).out, "0\troot\t\n");
}

TEST_F(HighlightDump, LineOverTheCapIsLeftPlain) {
    const QString path = write(QByteArray(20001, 'x') + "\nab");
    // The long line gets no tokens, yet --styles still covers it with one plain run. The line
    // after it is tokenized as usual.
    EXPECT_EQ(dump({QStringLiteral("Plain Text"), path}).out, "0\troot\t\n1\troot\t0:1: 1:1:\n");
    EXPECT_EQ(dump({QStringLiteral("--styles"), QStringLiteral("Plain Text"), path}).out,
              "0\troot\t0*20001\n1\troot\t0*2\n");
}

TEST_F(HighlightDump, TraceGoesToStandardError) {
    const DumpRun run = dump({QStringLiteral("--trace"), QStringLiteral("Plain Text"), write("x")});
    EXPECT_EQ(run.out, "0\troot\t0:1:\n");
    EXPECT_NE(run.err.find("Line: x\n"), std::string::npos);
    EXPECT_NE(run.err.find("Marked token `x`: ``\n"), std::string::npos);
}

struct BadCall {
    const char* name;
    QStringList arguments;
    // A part of the expected error text, searched for rather than compared whole.
    const char* message;
};

TEST_F(HighlightDump, BadCallsExitWithStatusTwo) {
    const QString sample = write("x");
    const BadCall calls[] = {
        {"UnknownLanguage", {QStringLiteral("Pascal"), sample}, "unknown language Pascal"},
        {"MissingFile", {QStringLiteral("Lua"), directory.filePath(QStringLiteral("none"))}, "cannot read"},
        {"Directory", {QStringLiteral("Lua"), directory.path()}, "cannot read"},
        {"BadOption", {QStringLiteral("--colour"), QStringLiteral("Lua"), sample}, "unknown option --colour"},
        {"MissingArgument", {QStringLiteral("Lua")}, "expected a language and a file"},
    };
    for (const BadCall& call : calls) {
        const DumpRun run = dump(call.arguments);
        EXPECT_EQ(run.exitCode, 2) << call.name;
        EXPECT_EQ(run.out, "") << call.name;
        EXPECT_NE(run.err.find(call.message), std::string::npos) << call.name << ": " << run.err;
    }
}

}  // namespace
