/*
 * Checks update feeds at two levels: direct calls to UpdateFeed's static functions, then whole
 * checks run by UpdateManager against a small HTTP server on loopback. Most tests come as a pair,
 * where the _data slot fills a table and the slot of the same name runs once per row. The manager
 * tests first write the feed address into a QSettings file, then build the manager on those
 * settings, start a check and wait for the status to change. Server and manager share the test's
 * thread, so waits must keep the event loop running or no answer would be sent.
 */
#include "core/UpdateFeed.h"
#include "core/UpdateManager.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// A one-answer HTTP server on the loopback interface.
class FeedServer : public QObject {
    Q_OBJECT
public:
    QByteArray response;  // sent whole once the request has arrived; empty = never answer
    // Goes up when a read finds a complete request header. Tests compare it with 1 to show that a
    // check sent a single request.
    int requests = 0;

    FeedServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until nextPendingConnection() returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Sockets start as children of the QTcpServer; from here FeedServer owns them and
                // deletes them with itself.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver a request in pieces, so bytes are gathered per socket until
                    // the blank line that ends the header arrives.
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n")) return;
                    ++requests;
                    // With an empty response the connection stays open and silent, which is what
                    // silentServerTimesOut relies on.
                    if (!response.isEmpty()) {
                        socket->write(response);
                        // Closes only after the bytes queued by write() have been sent, so the
                        // answer isn't cut short.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // No port is given, so the system picks a free one and parallel runs don't collide. url()
        // reads the chosen port back.
        m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path = QStringLiteral("/feed.json")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Builds a complete response with a Content-Length taken from the body, so http(404, "{}")
    // announces 2 bytes. Each extra header must end in \r\n, because the blank line that closes
    // the header block is added straight after them.
    static QByteArray http(int status, const QByteArray &body, const QByteArray &headers = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + headers + "\r\n" + body;
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

class TestUpdates : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A null feed leaves the key unset, while an empty one is stored as an empty value. All tests
    // use the same file, so clear() is needed to drop what an earlier test saved. The manager is
    // given a reference to these settings, so callers declare them first and they outlive it.
    std::unique_ptr<QSettings> settingsWith(const QString &feed) {
        auto settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat);
        settings->clear();
        if (!feed.isNull()) settings->setValue(UpdateManager::kFeedURLKey, feed);
        return settings;
    }

private Q_SLOTS:
    void versionsCompareNumerically_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");  // 2 = not comparable
        QTest::newRow("newer patch") << "0.1.1"
                                     << "0.1.0" << 1;
        // As text, "0.10.0" would sort before "0.9.9"; as numbers, 10 is greater than 9.
        QTest::newRow("numeric, not text") << "0.10.0"
                                           << "0.9.9" << 1;
        QTest::newRow("missing parts are zero") << "1.2"
                                                << "1.2.0" << 0;
        QTest::newRow("older") << "0.0.9"
                               << "0.1" << -1;
        QTest::newRow("suffix refused") << "1.0-beta"
                                        << "0.1.0" << 2;
        QTest::newRow("prefix refused") << "v1.0"
                                        << "0.1.0" << 2;
        QTest::newRow("empty part refused") << "1..0"
                                            << "0.1.0" << 2;
        QTest::newRow("five parts refused") << "1.0.0.0.1"
                                            << "0.1.0" << 2;
    }
    void versionsCompareNumerically() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const auto result = UpdateFeed::compareVersions(a, b);
        // compareVersions() returns an empty optional for text it can't compare. 2 lies outside
        // the -1, 0 and 1 of a real result, so a refusal can't pass for an ordering.
        QCOMPARE(result.value_or(2), order);
    }

    void feedAddressesMustBeHttpsOrThisMachine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.org/feed.json" << true;
        QTest::newRow("http") << "http://example.org/feed.json" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/f" << true;
        QTest::newRow("http ::1") << "http://[::1]:8080/f" << true;
        QTest::newRow("http localhost") << "http://localhost/f" << true;
        // The host only begins with "localhost", so a prefix match would wrongly let it through.
        QTest::newRow("http localhost lookalike") << "http://localhost.example.org/f" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The scheme is right but the host is empty, so checking the scheme alone isn't enough.
        QTest::newRow("no host") << "https:///feed" << false;
    }
    void feedAddressesMustBeHttpsOrThisMachine() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateFeed::isAllowedFeedURL(QUrl(url)), allowed);
    }

    // An http page is dropped without losing the version, and the unknown key "extra" does no
    // harm. A numeric version or an array at the top level refuses the whole feed.
    void feedKeepsOnlyAnHttpsPage() {
        auto entry = UpdateFeed::parse("{\"version\":\"2.0\",\"url\":\"http://example.org/x\",\"extra\":1}");
        QVERIFY(entry);
        QCOMPARE(entry->version, QStringLiteral("2.0"));
        QVERIFY(entry->url.isEmpty());
        entry = UpdateFeed::parse("{\"version\":\"2.0\",\"url\":\"https://example.org/x\"}");
        QCOMPARE(entry->url, QUrl(QStringLiteral("https://example.org/x")));
        QVERIFY(!UpdateFeed::parse("{\"version\":2}"));
        QVERIFY(!UpdateFeed::parse("[\"2.0\"]"));
    }

    // Feeds built to break the reader: each is refused with its own sentence.
    void hostileFeedsAreRefusedClearly_data() {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("problem");
        // Brackets are balanced, so this is valid JSON of 60,000 bytes and only its depth is at
        // fault.
        const QByteArray deep = QByteArray(30000, '[') + QByteArray(30000, ']');
        QTest::newRow("30,000 nested arrays") << deep << "The update feed is nested too deeply.";
        // The outer object plus 16 inner braces makes 17 levels, which must already be too deep.
        // Braces directly inside braces aren't valid JSON either, so the depth has to be judged
        // before the syntax for this sentence to come out.
        QTest::newRow("deep value beside the version")
            << QByteArray(R"({"version":"9.0","x":)") + QByteArray(16, '{') + QByteArray(16, '}') + "}"
            << "The update feed is nested too deeply.";
        QTest::newRow("unclosed nesting") << QByteArray(60000, '[') << "The update feed is nested too deeply.";
        // Well-formed and with a good version, so the text of 1,048,576 bytes is the only reason
        // to refuse it.
        QTest::newRow("huge") << QByteArray(R"({"version":"9.0","p":")") + QByteArray(1 << 20, 'x') + "\"}"
                              << "The update feed is too large.";
        // A lone newline counts as empty, not as invalid JSON.
        QTest::newRow("empty") << QByteArray("\n") << "The update feed is empty.";
        QTest::newRow("html") << QByteArray("<html>") << "The update feed isn't valid JSON.";
        QTest::newRow("cut off") << QByteArray(R"({"version":"9.0")") << "The update feed isn't valid JSON.";
        QTest::newRow("array") << QByteArray(R"(["9.0"])") << "The update feed isn't a JSON object.";
        QTest::newRow("no version") << QByteArray("{\"url\":\"https://example.org/r\"}")
                                    << "The update feed names no version.";
        QTest::newRow("version as number") << QByteArray(R"({"version":9})") << "The update feed's version isn't text.";
        QTest::newRow("version as object")
            << QByteArray(R"({"version":{"major":9}})") << "The update feed's version isn't text.";
        QTest::newRow("version with letters")
            << QByteArray(R"({"version":"9.0-rc1"})") << "The update feed's version isn't a version number.";
        QTest::newRow("five components") << QByteArray(R"({"version":"1.2.3.4.5"})")
                                         << "The update feed's version isn't a version number.";
    }
    void hostileFeedsAreRefusedClearly() {
        QFETCH(QByteArray, feed);
        QFETCH(QString, problem);
        QString why;
        // parse() reports the reason through the optional second argument. The sentence is
        // compared in full, so rewording a message in the parser means changing its row here.
        QVERIFY(!UpdateFeed::parse(feed, &why));
        QCOMPARE(why, problem);
    }

    // The page is optional: a wrong one is dropped, the version still counts.
    void feedPageOfTheWrongTypeIsDropped() {
        for (const char *feed :
             {R"({"version":"9.0","url":42})", "{\"version\":\"9.0\",\"url\":[\"https://a.example\"]}",
              "{\"version\":\"9.0\",\"url\":\"javascript:alert(1)\"}"}) {
            const auto entry = UpdateFeed::parse(feed);
            // The loop has no row names, so the feed itself is printed to show which one failed.
            QVERIFY2(entry, feed);
            QCOMPARE(entry->version, QStringLiteral("9.0"));
            QVERIFY(entry->url.isEmpty());
        }
    }

    void withoutFeedNoCheckStarts_data() {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("reason");
        // QString() is null and leaves the key unset, while the "" of the next row is stored as an
        // empty value. Both must give the same reason.
        QTest::newRow("no setting") << QString() << "Updates for Quibra come from your package manager.";
        QTest::newRow("empty") << ""
                               << "Updates for Quibra come from your package manager.";
        QTest::newRow("plain http elsewhere") << "http://example.org/feed.json"
                                              << "The update feed address must start with https://.";
    }
    void withoutFeedNoCheckStarts() {
        QFETCH(QString, feed);
        QFETCH(QString, reason);
        auto settings = settingsWith(feed);
        UpdateManager manager(*settings, QStringLiteral("0.1.0"));
        QSignalSpy status(&manager, &UpdateManager::checkStatusChanged);
        QVERIFY(!manager.canCheckForUpdates());
        QCOMPARE(manager.unavailableReason(), reason);
        // Must do nothing when no check is possible: the status stays idle and no change signal is
        // sent.
        manager.checkForUpdates();
        QCOMPARE(manager.checkStatus(), UpdateCheckStatus::idle);
        QCOMPARE(status.size(), 0);
    }

    void loopbackFeedDecidesTheStatus_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        using S = UpdateCheckStatus;
        QTest::newRow("newer") << FeedServer::http(200, "{\"version\":\"0.2.0\",\"url\":\"https://example.org/r\"}")
                               << int(S::updateAvailable) << QString();
        // "0.1" equals the running 0.1.0 because missing parts count as zero, so there is nothing
        // newer.
        QTest::newRow("same") << FeedServer::http(200, "{\"version\":\"0.1\"}") << int(S::upToDate) << QString();
        QTest::newRow("older") << FeedServer::http(200, "{\"version\":\"0.0.9\"}") << int(S::upToDate) << QString();
        QTest::newRow("not json") << FeedServer::http(200, "<html>") << int(S::failed)
                                  << "The update feed isn't valid JSON.";
        QTest::newRow("bad version") << FeedServer::http(200, "{\"version\":\"next\"}") << int(S::failed)
                                     << "The update feed's version isn't a version number.";
        QTest::newRow("http error") << FeedServer::http(404, "{}") << int(S::failed)
                                    << "The update server answered with an error (HTTP 404).";
        // 204,800 spaces come before a feed that would otherwise offer version 9. The expected
        // sentence isn't the parser's "too large" one, so the check must fail with the manager's
        // own message.
        QTest::newRow("oversized") << FeedServer::http(200, QByteArray(200 * 1024, ' ') + "{\"version\":\"9\"}")
                                   << int(S::failed) << "The update feed couldn't be read.";
        // The Location header carries its own \r\n, as http() requires. The target is refused even
        // though the first address was allowed.
        QTest::newRow("redirect to plain http")
            << FeedServer::http(302, "", "Location: http://example.org/feed.json\r\n") << int(S::failed)
            << "The update feed redirected to an address that isn't HTTPS.";
    }
    void loopbackFeedDecidesTheStatus() {
        QFETCH(QByteArray, response);
        QFETCH(int, status);
        QFETCH(QString, failure);
        FeedServer server;
        server.response = response;
        auto settings = settingsWith(server.url());
        UpdateManager manager(*settings, QStringLiteral("0.1.0"));
        QSignalSpy canCheck(&manager, &UpdateManager::canCheckForUpdatesChanged);
        QVERIFY(manager.canCheckForUpdates());

        manager.checkForUpdates();
        // The status changes inside the call itself, before the event loop has run, so a second
        // call can already see that a check is under way.
        QCOMPARE(manager.checkStatus(), UpdateCheckStatus::checking);
        QVERIFY(!manager.canCheckForUpdates());
        manager.checkForUpdates();  // ignored while one runs
        // Runs the event loop while waiting, which lets the server in this same thread accept the
        // request and answer it.
        QTRY_VERIFY(manager.checkStatus() != UpdateCheckStatus::checking);
        QCOMPARE(int(manager.checkStatus()), status);
        QCOMPARE(manager.failureReason(), failure);
        QCOMPARE(server.requests, 1);
        QVERIFY(manager.canCheckForUpdates());
        // One signal when the check starts and checking becomes unavailable, one when it ends and
        // is possible again. The ignored second call adds none.
        QCOMPARE(canCheck.size(), 2);
        if (status == int(UpdateCheckStatus::updateAvailable)) {
            QCOMPARE(manager.latestVersion(), QStringLiteral("0.2.0"));
            QCOMPARE(manager.releaseURL(), QUrl(QStringLiteral("https://example.org/r")));
        }
    }

    // A server that accepts the request and never answers: the check ends.
    void silentServerTimesOut_data() {
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("totalMs");
        QTest::newRow("no bytes for a while") << 300 << 20000;
        QTest::newRow("whole check too long") << 20000 << 300;
    }
    // Each row sets one limit to 300 ms and the other to 20 s, so either limit must be able to end
    // the check by itself.
    void silentServerTimesOut() {
        QFETCH(int, transferMs);
        QFETCH(int, totalMs);
        FeedServer server;
        auto settings = settingsWith(server.url());
        UpdateManager manager(*settings, QStringLiteral("0.1.0"));
        manager.setTimeouts(transferMs, totalMs);
        QElapsedTimer clock;
        clock.start();
        manager.checkForUpdates();
        // Far below the 20 s the other limit allows: the shorter one ended it.
        QTRY_COMPARE_WITH_TIMEOUT(manager.checkStatus(), UpdateCheckStatus::failed, 15000);
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(manager.failureReason(), QStringLiteral("The update check timed out."));
        // The request did arrive, so the time ran out waiting for the answer, and the timeout
        // caused no retry.
        QCOMPARE(server.requests, 1);
        QVERIFY(manager.canCheckForUpdates());
    }

    void statusSetOnAnotherThreadArrivesOnTheManagersThread() {
        auto settings = settingsWith(QString());
        UpdateManager manager(*settings, QStringLiteral("0.1.0"));
        QThread *seenOn = nullptr;
        // A direct connection runs the lambda in whichever thread emits the signal, so seenOn
        // records the emitting thread. A queued one would always report the test's thread and
        // prove nothing.
        connect(
            &manager, &UpdateManager::checkStatusChanged, this, [&] { seenOn = QThread::currentThread(); },
            Qt::DirectConnection);
        // join() makes sure the call has returned before the status is read. The change still
        // waits in this thread's event queue, which hasn't run since.
        std::thread([&] { manager.setStatus(UpdateCheckStatus::upToDate); }).join();
        QCOMPARE(manager.checkStatus(), UpdateCheckStatus::idle);  // not yet: queued
        QTRY_COMPARE(manager.checkStatus(), UpdateCheckStatus::upToDate);
        QCOMPARE(seenOn, QThread::currentThread());
    }

    // QSettings sends no signal when a value changes, so the new address takes effect through
    // refreshFeedURL(). Going from no feed to a usable one must announce the change once.
    void changedSettingIsPickedUp() {
        auto settings = settingsWith(QString());
        UpdateManager manager(*settings, QStringLiteral("0.1.0"));
        QSignalSpy canCheck(&manager, &UpdateManager::canCheckForUpdatesChanged);
        settings->setValue(UpdateManager::kFeedURLKey, QStringLiteral("https://example.org/feed.json"));
        manager.refreshFeedURL();
        QVERIFY(manager.canCheckForUpdates());
        QVERIFY(manager.unavailableReason().isEmpty());
        QCOMPARE(canCheck.size(), 1);
    }
};

#include "testing/TestMain.h"
// Both Q_OBJECT classes are defined in a .cpp file, so the moc output has to be included here,
// after their definitions.
QUIBRA_TEST_MAIN(TestUpdates)
#include "tst_updates.moc"
