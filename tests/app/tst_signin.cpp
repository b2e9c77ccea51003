#include "testing/LogCapture.h"
#include "ShellFakes.h"
#include "app/SignInHandoff.h"
#include "app/SignInLink.h"
#include "cloud/TokenExchange.h"
#include "core/PendingSignIn.h"
#include "core/SettingsModel.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 64 lower-case hexadecimal characters, the form the parser accepts. The letters matter:
// upper-casing a token of digits alone would change nothing, and the "upper case" row would test
// nothing.
const QString kToken = QString(32, 'a') + QString(32, '7');

// An HTTP server on the loopback interface, port chosen by the system. It
// records each request and answers with the reply set for it: a status and
// a body, extra headers, or no answer at all.
class Responder : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        // Whole header lines, each with its own \r\n, since answer() puts the closing blank line
        // straight after them.
        QByteArray headers;
        // The request is still recorded, but the socket goes to held and status and body stay
        // unused.
        bool hang = false;
    };
    QList<Reply> replies;  // one per connection, in order; the last repeats
    // Head and body together, added once the body is complete, so an entry here means the token
    // has fully arrived.
    QList<QByteArray> requests;
    // Guarded pointers, because a socket deletes itself after its peer disconnects and the entry
    // then reads as null.
    QList<QPointer<QTcpSocket>> held;

    // Port 0 lets the system pick a free port, so base() gives a usable address only after this
    // has succeeded.
    bool start() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) serve(socket);
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    static QByteArray body(const QByteArray &request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

    // Content-Length is counted from the body, so a test can't give a mismatched one by accident.
    // disconnectFromHost() closes only after the pending bytes are written, so the reply isn't cut
    // short.
    void answer(QTcpSocket *socket, const Reply &reply) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
        out += "Content-Type: application/json\r\nConnection: close\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n" + reply.headers + "\r\n";
        socket->write(out + reply.body);
        socket->disconnectFromHost();
    }

private:
    // Collects one connection's bytes until a whole request is there, then records it and replies.
    // The index is taken when the connection is accepted, so replies follow the order of
    // connections, not the order in which requests are completed.
    void serve(QTcpSocket *socket) {
        const qsizetype index = m_connections++;
        // Shared by successive readyRead calls, as a request may come in pieces; it is freed
        // together with the socket.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, index] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            // Header names are case-insensitive, so the search runs on a lower-cased copy while
            // the recorded request keeps its case.
            const QByteArray head = buffer->left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            // 15 is the length of "content-length:". Without that header the body counts as empty.
            const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
            // The 4 is the blank line's \r\n\r\n. For "token=" and 64 characters the length is 70,
            // so the request is complete at end + 74 bytes; until then the next readyRead tries
            // again.
            if (buffer->size() < end + 4 + length) return;
            requests << *buffer;
            buffer->clear();
            // With two replies, connection 0 gets the first, and connections 1, 2 and later get
            // the second. With none set, the answer is a 200 with an empty body.
            const Reply reply = replies.isEmpty() ? Reply{} : replies.at(std::min(index, replies.size() - 1));
            if (reply.hang) {
                held << socket;
                return;
            }
            answer(socket, reply);
        });
    }

    QTcpServer m_server;
    qsizetype m_connections = 0;
};

// A hand-off with its own settings folder, a clock the test moves by hand and a recorded question
// instead of a dialog. Member order matters: settings needs dir, and handoff is built from
// settings, notifier and pending, so these must come first.
struct SignInFixture {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    RecordingNotifier notifier;
    qint64 clock = 1000;
    // Reads clock anew at each call, so a test passes time by changing that field, without
    // waiting.
    PendingSignIn pending{[this] { return clock; }};
    SignInHandoff handoff{settings, notifier, pending};
    Responder responder;
    QStringList tabs;
    int asked = 0;
    // The callback of the latest question; a newer link overwrites it.
    std::function<void(bool)> answer;

    SignInFixture() {
        // An earlier key, so that a failed or declined sign-in can be seen to leave it alone.
        settings.setLicenseKey(QStringLiteral("old-key"));
        handoff.openSettings = [this](const QString &tab) { tabs << tab; };
        // Keeps the callback without calling it, so the question stays open until the test calls
        // answer.
        handoff.askToConnect = [this](std::function<void(bool)> a) {
            ++asked;
            answer = std::move(a);
        };
        // Short, so that the unanswered request of the "time-out" row ends well within the
        // five-second wait.
        handoff.exchange().setTimeout(400);
    }
    // Returns a bool because QVERIFY leaves its function with a plain return and so fits only void
    // ones; callers wrap this in QVERIFY. The address is stored after start(), when the port is
    // known.
    bool startService(QList<Responder::Reply> replies) {
        responder.replies = std::move(replies);
        if (!responder.start()) return false;
        settings.store().setValue(SignInHandoff::kServiceBaseURLKey, responder.base());
        return true;
    }
    // A sign-in the app started, answered by the browser.
    void signIn(const QString &token = kToken) {
        // Without this the link would count as unsolicited and raise the question instead of
        // starting the exchange.
        pending.begin();
        handoff.handleIncomingURL(QStringLiteral("quibra://auth?token=") + token);
    }
};

}  // namespace

// Each test builds its own fixture, so keys, notices and pending sign-ins don't carry over from
// one to the next.
class TestSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void links_data();
    void links();
    void exchange_data();
    void exchange();
    void refusedConnection();
    void redirectIsNotFollowed();
    void onlyTheNewestExchangeCounts();
    void unsolicitedLinkAsksFirst();
    void pendingSignInWindow();
    void questionDialog();
};

// Three outcomes: a usable token, a sign-in link without one (malformed), and text that isn't a
// sign-in link (other). For the last two the parsed token must be empty, so a rejected value can't
// be used by mistake.
void TestSignIn::links_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("token");
    const QString lower = kToken;
    const int other = int(SignInLink::Kind::other);
    const int malformed = int(SignInLink::Kind::malformed);
    const int token = int(SignInLink::Kind::token);
    QTest::newRow("good") << "quibra://auth?token=" + lower << token << lower;
    QTest::newRow("other items first") << "quibra://auth?foo=1&token=" + lower << token << lower;
    QTest::newRow("first token counts") << "quibra://auth?token=" + lower + "&token=" + QString(64, 'b') << token
                                        << lower;
    // A good second token doesn't rescue a bad first one.
    QTest::newRow("first token is bad") << "quibra://auth?token=xyz&token=" + lower << malformed << "";
    QTest::newRow("upper case") << "quibra://auth?token=" + lower.toUpper() << malformed << "";
    QTest::newRow("63 digits") << "quibra://auth?token=" + lower.left(63) << malformed << "";
    QTest::newRow("65 digits") << "quibra://auth?token=" + lower + "a" << malformed << "";
    QTest::newRow("empty") << "quibra://auth?token=" << malformed << "";
    QTest::newRow("no token") << "quibra://auth" << malformed << "";
    // Decoded, this is 32 + 1 + 31 = 64 characters, so a check of the length alone would let it
    // through.
    QTest::newRow("token with a line break")
        << "quibra://auth?token=" + lower.left(32) + "%0A" + lower.left(31) << malformed << "";
    // The token itself is fine; the 5000 characters of padding make the link too long.
    QTest::newRow("over-long") << "quibra://auth?token=" + lower + "&pad=" + QString(5000, 'x') << malformed << "";
    QTest::newRow("other host") << "quibra://login?token=" + lower << other << "";
    QTest::newRow("host lookalike") << "quibra://auth.evil.example?token=" + lower << other << "";
    QTest::newRow("other scheme") << "https://auth?token=" + lower << other << "";
    QTest::newRow("not a link") << "auth?token=" + lower << other << "";
    // Length alone doesn't make a link malformed: with another scheme or none it stays "other" and
    // leaves no log line.
    QTest::newRow("over-long other") << QString(5000, 'x') << other << "";
}

void TestSignIn::links() {
    QFETCH(QString, link);
    QFETCH(int, kind);
    QFETCH(QString, token);
    const SignInLink parsed = SignInLink::parse(link);
    QCOMPARE(int(parsed.kind), kind);
    QCOMPARE(parsed.token, token);

    // Only a malformed sign-in link leaves a log line, and never its text.
    LogCapture log;
    SignInFixture f;
    // Drops what building the fixture may have logged, so the lines taken below come from the link
    // alone.
    log.take();
    // No sign-in is pending here, so a good token raises the question and no service needs to run.
    f.handoff.handleIncomingURL(link);
    const QStringList lines = log.take();
    if (kind == int(SignInLink::Kind::malformed)) {
        QCOMPARE(lines, QStringList{"sign-in hand-off: URL missing a well-formed token"});
        QVERIFY(!f.settings.isConnectingAccount());
    } else if (kind == int(SignInLink::Kind::other)) {
        QCOMPARE(lines, QStringList());
    }
    QVERIFY(!log.text().contains(kToken));
}

// The body decides, not the HTTP status. Most refused bodies differ from a good one in a single
// respect, so each named cause is tied to one check.
void TestSignIn::exchange_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hang");
    QTest::addColumn<QString>("key");  // empty: the exchange fails
    QTest::addColumn<QString>("cause");
    QTest::newRow("good token") << 200 << QByteArray(R"({"success":true,"apiKey":"k-123"})") << false << "k-123"
                                << "";
    // A server error status doesn't matter when the body reports success and carries a key.
    QTest::newRow("500 with a success body")
        << 500 << QByteArray(R"({"success":true,"apiKey":"k-500"})") << false << "k-500"
        << "";
    QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"apiKey":"k-123"})") << false << ""
                                   << "reply:notSuccess";
    QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","apiKey":"k-123"})") << false << ""
                                     << "reply:successNotBool";
    QTest::newRow("empty key") << 200 << QByteArray(R"({"success":true,"apiKey":""})") << false << ""
                               << "reply:noKey";
    // The raw literal keeps the backslashes, so this is valid JSON whose \r\n becomes a real line
    // break in the key when parsed.
    QTest::newRow("bad key") << 200 << QByteArray(R"({"success":true,"apiKey":"k 1\r\nX-Evil: yes"})") << false << ""
                             << "reply:badKey";
    QTest::newRow("non-JSON") << 200 << QByteArray("<html>Welcome</html>") << false << ""
                              << "reply:notJSON";
    QTest::newRow("JSON array") << 200 << QByteArray(R"([{"success":true,"apiKey":"k"}])") << false << ""
                                << "reply:notJSONObject";
    // Valid JSON with a good key, so only its size, over 70000 bytes against a limit of 65536, can
    // be the reason for refusal.
    QTest::newRow("over 64 KiB") << 200
                                 << QByteArray(R"({"success":true,"apiKey":"k","pad":")") + QByteArray(70000, 'x') +
                                        QByteArray(R"("})")
                                 << false << ""
                                 << "reply:tooLarge";
    QTest::newRow("time-out") << 200 << QByteArray() << true << ""
                              << "exchange:timeout";
}

// Runs one sign-in from link to outcome. Success must replace the key; any failure must keep the
// old one and show the same notice, with the precise cause going to the log alone.
void TestSignIn::exchange() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hang);
    QFETCH(QString, key);
    QFETCH(QString, cause);
    LogCapture log;
    SignInFixture f;
    log.take();
    QVERIFY(f.startService({{status, body, {}, hang}}));
    // Set up before signIn() so that no emission can be missed.
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);
    f.signIn();
    QVERIFY(f.settings.isConnectingAccount());
    QCOMPARE(f.tabs, QStringList{"account"});
    QCOMPARE(f.asked, 0);
    QVERIFY(finished.wait(5000));

    QVERIFY(!f.settings.isConnectingAccount());
    // One request even in the failing rows: a failed exchange isn't retried.
    QCOMPARE(f.responder.requests.size(), 1);
    const QByteArray request = f.responder.requests.first();
    QVERIFY(request.startsWith("POST /api/app-exchange.php HTTP/1.1\r\n"));
    QVERIFY(request.toLower().contains("content-type: application/x-www-form-urlencoded\r\n"));
    QCOMPARE(Responder::body(request), "token=" + kToken.toUtf8());

    const QStringList lines = log.take();
    QCOMPARE(lines.first(), QStringLiteral("sign-in hand-off: exchanging token"));
    if (!key.isEmpty()) {
        QCOMPARE(f.settings.licenseKey(), key);
        QCOMPARE(lines.last(), QStringLiteral("sign-in hand-off: account connected"));
        QCOMPARE(f.notifier.notices, QStringList{"Signed in ✓ | Your Quibra account is connected."});
        QVERIFY(!log.text().contains(key));
    } else {
        QCOMPARE(f.settings.licenseKey(), QStringLiteral("old-key"));
        QCOMPARE(lines.last(), QStringLiteral("sign-in hand-off: token exchange failed — ") + cause);
        QCOMPARE(f.notifier.notices, QStringList{"Sign-in didn't complete | Please try again, or paste your API key "
                                                 "in Preferences → Account."});
    }
    QVERIFY(!log.text().contains(kToken));
    // Some failing rows also carry k-123 in their body, so this checks that a key from a refused
    // reply isn't logged either.
    QVERIFY(!log.text().contains("k-123"));
}

void TestSignIn::refusedConnection() {
    LogCapture log;
    SignInFixture f;
    // A port nobody listens on any more.
    QTcpServer closed;
    // Listening and closing again yields a port number that was free a moment ago, so connecting
    // to it is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    f.settings.store().setValue(SignInHandoff::kServiceBaseURLKey, QStringLiteral("http://127.0.0.1:%1").arg(port));
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);
    f.signIn();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toBool(), false);
    // 1 is QNetworkReply::ConnectionRefusedError.
    QVERIFY(log.contains("sign-in hand-off: token exchange failed — QNetworkReply:1"));
    QVERIFY(!f.settings.isConnectingAccount());

    // No usable service address fails the same way, a turn later.
    for (const QString &setting : {QString(), QStringLiteral("http://quibra.example")}) {
        f.settings.store().setValue(SignInHandoff::kServiceBaseURLKey, setting);
        f.signIn();
        // Still connecting here, so the failure is reported later and not from within the call;
        // wait() would miss a signal emitted before it started.
        QVERIFY(f.settings.isConnectingAccount());
        QVERIFY(finished.wait(5000));
        QVERIFY(!f.settings.isConnectingAccount());
    }
    QVERIFY(log.contains("sign-in hand-off: token exchange failed — settings:noServiceAddress"));
    // One notice for the refused connection and one for each of the two settings in the loop.
    QCOMPARE(f.notifier.notices.size(), 3);
}

void TestSignIn::redirectIsNotFollowed() {
    SignInFixture f;
    Responder elsewhere;
    QVERIFY(elsewhere.start());
    // A reply that would succeed, so following the redirect would show up as a changed key as well
    // as a recorded request.
    elsewhere.replies = {{200, R"({"success":true,"apiKey":"k-redirected"})", {}}};
    QVERIFY(f.startService({{302, {}, "Location: " + elsewhere.base().toUtf8() + "/api/app-exchange.php\r\n"}}));
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);
    f.signIn();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(elsewhere.requests.isEmpty());
    QCOMPARE(f.settings.licenseKey(), QStringLiteral("old-key"));
}

void TestSignIn::onlyTheNewestExchangeCounts() {
    LogCapture log;
    SignInFixture f;
    // The fixture's short time-out could end the first exchange by itself before the second one
    // replaces it.
    f.handoff.exchange().setTimeout(5000);
    // The first request waits; the second is answered at once.
    QVERIFY(f.startService({{200, R"({"success":true,"apiKey":"k-first"})", {}, true},
                            {200, R"({"success":true,"apiKey":"k-second"})", {}}}));
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);
    f.signIn();
    // Makes sure the first request has connection 0, the one that hangs, before the second link
    // opens connection 1.
    QTRY_COMPARE(f.responder.held.size(), 1);
    f.signIn(QString(64, 'b'));
    QVERIFY(finished.wait(5000));
    QCOMPARE(f.settings.licenseKey(), QStringLiteral("k-second"));
    QVERIFY(!f.settings.isConnectingAccount());

    // The first request was abandoned: the application hung up on it, so its
    // answer can never change anything.
    const QPointer<QTcpSocket> late = f.responder.held.first();  // gone once the peer hung up
    // Either the socket has already deleted itself, or it still exists but is no longer connected.
    QTRY_VERIFY(!late || late->state() != QAbstractSocket::ConnectedState);
    QCoreApplication::processEvents();
    // The abandoned exchange emits no exchangeFinished of its own, not even as a failure.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(f.settings.licenseKey(), QStringLiteral("k-second"));
    QCOMPARE(f.notifier.notices, QStringList{"Signed in ✓ | Your Quibra account is connected."});
    QCOMPARE(log.text().count("sign-in hand-off: account connected"), 1);
}

// A link without a sign-in begun in the app must do nothing until the question is accepted: no
// request, no account tab, no connecting state.
void TestSignIn::unsolicitedLinkAsksFirst() {
    LogCapture log;
    SignInFixture f;
    QVERIFY(f.startService({{200, R"({"success":true,"apiKey":"k-someone-else"})", {}}}));
    const QString link = QStringLiteral("quibra://auth?token=") + kToken;

    // Declined: no request, nothing changes.
    f.handoff.handleIncomingURL(link);
    QCOMPARE(f.asked, 1);
    QVERIFY(!f.settings.isConnectingAccount());
    QSignalSpy declined(&f.handoff, &SignInHandoff::declined);
    f.answer(false);
    QCOMPARE(declined.size(), 1);
    QVERIFY(log.contains("sign-in hand-off: declined by the user"));
    QCoreApplication::processEvents();
    QVERIFY(f.responder.requests.isEmpty());
    QCOMPARE(f.settings.licenseKey(), QStringLiteral("old-key"));
    QVERIFY(f.tabs.isEmpty());

    // A newer link while the question is open: the old answer counts for nothing.
    f.handoff.handleIncomingURL(link);
    // A copy, because the next link replaces f.answer with its own callback.
    auto staleAnswer = f.answer;
    f.handoff.handleIncomingURL(link);
    // One question for the declined link and one for each of the two after it.
    QCOMPARE(f.asked, 3);
    staleAnswer(true);
    QCOMPARE(f.tabs, QStringList());

    // Accepted: the exchange runs.
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);
    f.answer(true);
    QCOMPARE(f.tabs, QStringList{"account"});
    QVERIFY(finished.wait(5000));
    QCOMPARE(f.settings.licenseKey(), QStringLiteral("k-someone-else"));
    QVERIFY(!log.text().contains(kToken));
}

void TestSignIn::pendingSignInWindow() {
    SignInFixture f;
    QVERIFY(f.startService({{200, R"({"success":true,"apiKey":"k"})", {}}}));
    const QString link = QStringLiteral("quibra://auth?token=") + kToken;
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);

    // Within ten minutes of a sign-in the app started: not asked.
    f.pending.begin();
    // The limit is inclusive: exactly kWindowMs after begin() still counts, while one millisecond
    // more, tested below, does not.
    f.clock += PendingSignIn::kWindowMs;
    f.handoff.handleIncomingURL(link);
    QCOMPARE(f.asked, 0);
    QVERIFY(finished.wait(5000));

    // The sign-in is used up: the next link asks.
    f.handoff.handleIncomingURL(link);
    QCOMPARE(f.asked, 1);

    // Too late: asks.
    f.pending.begin();
    f.clock += PendingSignIn::kWindowMs + 1;
    QVERIFY(!f.pending.isPending());
    f.handoff.handleIncomingURL(link);
    QCOMPARE(f.asked, 2);

    // A clock that went backwards does not count as pending.
    f.pending.begin();
    // The elapsed time is now -5, which a bare "not more than the window" comparison would accept.
    f.clock -= 5;
    QVERIFY(!f.pending.isPending());
}

// Declines the real dialog first and accepts it in the second round, so the first can check that
// no request has been made yet. The dialog doesn't block: handleIncomingURL() returns while it is
// open, which lets the test find it and click.
void TestSignIn::questionDialog() {
    SignInFixture f;
    f.handoff.askToConnect = nullptr;  // the real question
    QVERIFY(f.startService({{200, R"({"success":true,"apiKey":"k"})", {}}}));
    QSignalSpy declined(&f.handoff, &SignInHandoff::declined);
    QSignalSpy finished(&f.handoff, &SignInHandoff::exchangeFinished);
    for (const bool connect : {false, true}) {
        f.handoff.handleIncomingURL(QStringLiteral("quibra://auth?token=") + kToken);
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // A box closed in the first round may still exist, so hidden ones are skipped.
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible()) box = b;
        }
        QVERIFY(box);
        // Pressing Enter without reading must not connect the account.
        QVERIFY(box->defaultButton() == box->button(QMessageBox::Cancel));
        if (!connect) {
            QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
            QVERIFY(box->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/signin-question.png")));
            box->button(QMessageBox::Cancel)->click();
            QCOMPARE(declined.size(), 1);
            QVERIFY(f.responder.requests.isEmpty());
        } else {
            QAbstractButton *accept = nullptr;
            // Found by its role, as a button with its own text has no standard button value to
            // look it up by.
            for (QAbstractButton *b : box->buttons()) {
                if (box->buttonRole(b) == QMessageBox::AcceptRole) accept = b;
            }
            QVERIFY(accept);
            QCOMPARE(accept->text(), QStringLiteral("Connect Account"));
            accept->click();
            QVERIFY(finished.wait(5000));
            QCOMPARE(f.settings.licenseKey(), QStringLiteral("k"));
        }
    }
}

#include "testing/TestMain.h"
// The dialog test uses widgets, so this main has to provide a QApplication.
QUIBRA_TEST_MAIN(TestSignIn)
#include "tst_signin.moc"
