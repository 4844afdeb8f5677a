/*
 * Runs the remote configuration fetch against a small HTTP server on the loopback address and
 * checks all its visible effects: printed and logged text, alerts, opened pages and requests to
 * quit. A test first sets the canned response, then calls the fixture's fetch(), which builds a
 * fetcher on the recording services, waits for its finished signal and returns the captured
 * output. The recordings belong to the fixture and add up over several fetches within one test.
 * Client and server share one thread, so an answer can arrive only while the event loop runs.
 */
#include "app/shell/remote_config_fetch.h"
#include "platform/alerts.h"
#include "tests/platform/fake_desktop_services.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Answers every request on 127.0.0.1 with one canned response, or never.
class LocalHttpServer {
public:
    LocalHttpServer() {
        // No port is given, so the system picks a free one and base() reads it back; parallel test
        // runs do not collide.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // Using the socket as context object ends this connection together with the socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received_ += socket->readAll();
                // A request may arrive in several pieces; returning here leaves the answer to a
                // later readyRead.
                if (!received_.contains("\r\n\r\n")) return;
                requestLine = QString::fromLatin1(received_.left(received_.indexOf("\r\n")));
                // The request line is already recorded and the socket stays open, so the client
                // sees silence instead of a closed connection and has to run into its own timeout.
                if (!answers) return;
                socket->write(response);
                // Closes only after the bytes just written have been sent, so the response is not
                // cut short.
                socket->disconnectFromHost();
            });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void respond(int status, const QByteArray& body) {
        // The length is counted from the body's bytes, 7 for "[1,2,3]". The body is appended after
        // the placeholders are filled, so a percent sign inside it is never taken for one.
        response = QStringLiteral("HTTP/1.1 %1 X\r\nContent-Type: application/json\r\nContent-Length: %2\r\n"
                                  "Connection: close\r\n\r\n")
                       .arg(status)
                       .arg(body.size())
                       .toLatin1() +
                   body;
    }
    QByteArray response;
    bool answers = true;
    QString requestLine;

private:
    QTcpServer server_;
    QByteArray received_;
};

using testsupport::RecordingAlerts;

// For version 2.3.1 the first item must be passed over, as it names exactly 2.3.0, and the second
// applies because a range includes its lower end. Its empty data object makes the built-in texts
// appear.
const QByteArray kMatching = R"({"version":"1.0.0","items":[
  {"versions":[{"case":"exact","data":"2.3.0"}],"payload":{"case":"forceQuit","data":{"titleText":"Not this"}}},
  {"versions":[{"case":"range","data":{"min":"2.3.1","max":"2.4.0"}}],"payload":{"case":"forceQuit","data":{}}}]})";

class RemoteConfigFetchTest : public ::testing::Test {
protected:
    struct Run {
        std::string printed;
        std::string logged;
    };
    // The default limit is 1048576 bytes, far above the ordinary bodies here; the timeout and
    // limit parameters exist for the tests that need to hit them.
    Run fetch(const QString& base, int timeoutMs = 5000, qint64 limit = 1 << 20) {
        RemoteConfigFetch fetcher(RemoteConfigServices{base, appVersion, defaults, alerts,
                                                       [this](const QUrl& url) { opened.push_back(url); },
                                                       [this] {
                                                           // Counts the request to quit and answers whether the
                                                           // quit goes ahead, which decides if the fetcher
                                                           // handles further items.
                                                           ++terminations;
                                                           return quitGoesAhead;
                                                       },
                                                       timeoutMs, limit});
        // Must be attached before the fetch starts, since a signal emitted earlier would be
        // missed.
        QSignalSpy finished(&fetcher, &RemoteConfigFetch::requestFinished);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fetcher.fetchRemoteConfig();
        if (!base.isEmpty()) {
            // The request may already have finished inside fetchRemoteConfig(), and waiting then
            // would look for a second signal and time out, so the count is tested first.
            EXPECT_TRUE(finished.count() == 1 || finished.wait(10000));
        }
        Run run;
        // Both captures have to be ended here, because GoogleTest allows one active capture per
        // stream and a test may call fetch() again.
        run.logged = testing::internal::GetCapturedStderr();
        run.printed = testing::internal::GetCapturedStdout();
        return run;
    }
    // Call this after fetch(): the identifier is read from the defaults, where the fetch stores
    // it. The version is fixed, so the line fits only tests that keep the fixture's 2.3.1.
    std::string getLine() const {
        return "Error: failed to GET /config/production.json?version=2.3.1&requestId=" +
               defaults.values.value("quillariumRandomId").toString().toStdString() + "\n";
    }

    std::optional<QString> appVersion = QStringLiteral("2.3.1");
    testsupport::FakeUserDefaults defaults;
    RecordingAlerts alerts;
    std::vector<QUrl> opened;
    int terminations = 0;
    bool quitGoesAhead = true;
    LocalHttpServer server;
};

TEST_F(RemoteConfigFetchTest, MatchingVersionForcesTheUpdate) {
    server.respond(200, kMatching);
    const Run run = fetch(server.base());
    EXPECT_EQ(run.printed, "");
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "Quillarium Must Update!");
    EXPECT_EQ(alerts.requests[0].informativeText,
              std::string("Please download the latest version of Quillarium from ") + kProductWebsiteHost +
                  ". We made some big changes and unfortunately this update can't be done automatically.");
    EXPECT_EQ(alerts.requests[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(alerts.requests[0].warning);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(kDownloadPageAddress)});
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(server.requestLine.startsWith("GET /config/production.json?version=2.3.1&requestId="));
}

// Once the application is ending, later matching items show nothing and
// open no page; a cancelled quit lets them be applied as before.
TEST_F(RemoteConfigFetchTest, ProcessingStopsOnceTheApplicationEnds) {
    // Both items match 2.3.1, the first exactly and the second as a minimum of 2.0.0, so only the
    // answer to the quit request decides whether the second is applied.
    const QByteArray twoMatches = R"({"version":"1.0.0","items":[
      {"versions":[{"case":"exact","data":"2.3.1"}],"payload":{"case":"forceQuit","data":{"titleText":"First"}}},
      {"versions":[{"case":"min","data":{"min":"2.0.0"}}],"payload":{"case":"forceQuit","data":{"titleText":"Second"}}}]})";
    for (const bool quits : {true, false}) {
        SCOPED_TRACE(quits ? "quit goes ahead" : "quit cancelled");
        // Removes the previous round's recordings, which would otherwise be added to the counts
        // below.
        alerts.requests.clear();
        opened.clear();
        terminations = 0;
        quitGoesAhead = quits;
        server.respond(200, twoMatches);
        fetch(server.base());
        const size_t updates = quits ? 1 : 2;
        ASSERT_EQ(alerts.requests.size(), updates);
        EXPECT_EQ(alerts.requests[0].message, "First");
        EXPECT_EQ(opened.size(), updates);
        EXPECT_EQ(terminations, static_cast<int>(updates));
    }
}

TEST_F(RemoteConfigFetchTest, DocumentTextsAreShownUnchanged) {
    // Both texts are given here, so neither built-in text may replace them.
    server.respond(200, R"({"version":"1.0.0","items":[{"versions":[{"case":"min","data":{"min":"2.0.0"}}],
        "payload":{"case":"forceQuit","data":{"titleText":"Update now","infoText":"Because."}}}]})");
    fetch(server.base());
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "Update now");
    EXPECT_EQ(alerts.requests[0].informativeText, "Because.");
}

TEST_F(RemoteConfigFetchTest, EachFailureGivesItsLineAndNothingElse) {
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        std::string printed;  // "GET" stands for the failed-GET line and a description
        std::string logged;
    };
    // The 404 row shows that the body decides the message: its HTML gives the same decoding error
    // as broken JSON under status 200. An empty body has its own message, and an unsupported
    // document version is a warning on stderr, not a printed error.
    const Row rows[] = {
        {"no item matches", 200, R"({"version":"1.0.0","items":[{"versions":[],"payload":{"case":"forceQuit","data":{}}}]})", "", ""},
        {"not found page", 404, "<html>Not Found</html>", "Error: failed to decode response\n", ""},
        {"invalid JSON", 200, "{\"version\":", "Error: failed to decode response\n", ""},
        {"a JSON array", 200, "[1,2,3]", "Error: failed to decode response\n", ""},
        {"empty body", 200, "", "Error: did not receive data\n", ""},
        {"other document version", 200, R"({"version":"1.0.1","items":[]})", "", "WARNING: Unsupported config version 1.0.1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.respond(row.status, row.body);
        const Run run = fetch(server.base());
        EXPECT_EQ(run.printed, row.printed);
        EXPECT_EQ(run.logged, row.logged);
    }
    // Nothing was cleared between rows, so these checks cover all of them at once.
    EXPECT_TRUE(alerts.requests.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(terminations, 0);
}

TEST_F(RemoteConfigFetchTest, TransportFailuresArePrintedWithTheirDescription) {
    // The temporary server is destroyed when the lambda returns, which leaves an address with a
    // port that was just free and where a connection is refused.
    const QString refused = [] {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }();
    server.answers = false;
    // The 300 ms timeout for the silent server ends well within the 10 seconds that fetch() waits
    // for the signal.
    for (const auto& [name, base, timeout] : {std::tuple{"refused", refused, 5000}, std::tuple{"never answers", server.base(), 300}}) {
        SCOPED_TRACE(name);
        const Run run = fetch(base, timeout);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        ASSERT_EQ(run.printed.rfind(getLine(), 0), 0u) << run.printed;
        const std::string description = run.printed.substr(getLine().size());
        // More than one character means that there is text besides the closing newline, whose
        // wording depends on the network layer and is not compared.
        EXPECT_GT(description.size(), 1u);
        EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 1);
        EXPECT_EQ(run.logged, "");
    }
    EXPECT_EQ(terminations, 0);
}

// While this holds, quitting ends the process at once instead of waiting
// for a host-name lookup that cannot be cancelled.
TEST_F(RemoteConfigFetchTest, RequestIsInFlightUntilItsAnswerIsHandled) {
    server.respond(200, R"({"version":"1.0.0","items":[]})");
    // The functions for opening a page and quitting are left empty; the document has no items, so
    // nothing calls them.
    RemoteConfigFetch fetcher(RemoteConfigServices{server.base(), appVersion, defaults, alerts, {}, {}});
    QSignalSpy finished(&fetcher, &RemoteConfigFetch::requestFinished);
    EXPECT_FALSE(fetcher.requestInFlight());
    fetcher.fetchRemoteConfig();
    // Nothing has run the event loop since the call, so the answer cannot have been handled yet.
    EXPECT_TRUE(fetcher.requestInFlight());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(fetcher.requestInFlight());

    testing::internal::CaptureStderr();
    RemoteConfigFetch withoutAddress(RemoteConfigServices{"", appVersion, defaults, alerts, {}, {}});
    withoutAddress.fetchRemoteConfig();
    // The text is dropped; the call ends the capture that keeps the missing-address message out of
    // the test output.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(withoutAddress.requestInFlight());
}

TEST_F(RemoteConfigFetchTest, OversizedAnswerIsCutOff) {
    // JSON permits leading spaces, so the whole body would match and raise an alert. With 65536
    // spaces in front and a limit of 1024 bytes, the reading stops long before the document
    // begins.
    server.respond(200, QByteArray(64 * 1024, ' ') + kMatching);
    const Run run = fetch(server.base(), 5000, 1024);
    EXPECT_EQ(run.printed.rfind(getLine(), 0), 0u) << run.printed;
    EXPECT_TRUE(alerts.requests.empty());
}

TEST_F(RemoteConfigFetchTest, NoAddressMakesNoRequest) {
    // The server holds a matching document, so any request sent by mistake would show up as a
    // recorded request line.
    server.respond(200, kMatching);
    const Run run = fetch(QString());
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(std::count(run.logged.begin(), run.logged.end(), '\n'), 1);
    EXPECT_NE(run.logged.find("INFO"), std::string::npos);
    EXPECT_TRUE(server.requestLine.isEmpty());
    // The identifier is created for a request, so without one the defaults stay untouched.
    EXPECT_FALSE(defaults.hasKey("quillariumRandomId"));
}

TEST_F(RemoteConfigFetchTest, BadAddressCannotFormAUrl) {
    // The base is not empty, so fetch() also expects the finished signal here, although no request
    // can be sent.
    const Run run = fetch(QStringLiteral("not an address"));
    EXPECT_EQ(run.printed, "Error: cannot create URL\n");
}

TEST_F(RemoteConfigFetchTest, QueryValuesAreEncodedAndTheIdIsKept) {
    // Left unencoded, the ampersand would end the version and start a separate "admin" parameter;
    // encoded, it stays inside the value as %26.
    appVersion = QStringLiteral("2.3.1&admin=1 x");
    server.respond(200, kMatching);
    fetch(server.base());
    EXPECT_TRUE(server.requestLine.startsWith("GET /config/production.json?version=2.3.1%26admin%3D1%20x&requestId="))
        << server.requestLine.toStdString();
    const QString id = defaults.values.value("quillariumRandomId").toString();
    // \z accepts only the very end, whereas $ would also let a trailing newline through.
    EXPECT_TRUE(QRegularExpression("\\A[0-9a-f]{32}\\z").match(id).hasMatch()) << id.toStdString();
    // The space that ends the target in the request line follows the identifier, which proves that
    // it was sent whole and last.
    EXPECT_TRUE(server.requestLine.contains("requestId=" + id + " "));
    // Asking again returns the stored identifier instead of making a new one.
    EXPECT_EQ(requestId(defaults), id);
    EXPECT_TRUE(alerts.requests.empty()) << "an unparsable running version matches nothing";
}

TEST_F(RemoteConfigFetchTest, UnknownRunningVersionMatchesNothing) {
    appVersion.reset();
    // A minimum of 0.0.0 would admit 2.3.1, so the missing alert must come from the unknown
    // version, which is sent as an empty value.
    server.respond(200, R"({"version":"1.0.0","items":[{"versions":[{"case":"min","data":{"min":"0.0.0"}}],
        "payload":{"case":"forceQuit","data":{}}}]})");
    fetch(server.base());
    EXPECT_TRUE(server.requestLine.startsWith("GET /config/production.json?version=&requestId="));
    EXPECT_TRUE(alerts.requests.empty());
}

}  // namespace
