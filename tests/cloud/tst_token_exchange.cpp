/*
 * Checks three functions of the token exchange that work on plain values: building the endpoint
 * from a setting, judging a key, and reading a reply. Each has a table of rows and a slot that
 * runs one row, makes a single call and compares the result. An empty expected text has a meaning
 * of its own: in the address table the setting is refused, in the reply table the key is accepted.
 * The rows share no state and may run in any order.
 */
#include "cloud/TokenExchange.h"

#include <QTest>

// The exchange's own checks, without a network: which service addresses it
// posts to, which keys it accepts and how it reads a reply. The exchange
// over a real connection is tested with the sign-in hand-off that runs it.
class TestTokenExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serviceAddress_data();
    void serviceAddress();
    void keyShape_data();
    void keyShape();
    void hostileReplies_data();
    void hostileReplies();
};

void TestTokenExchange::serviceAddress_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("endpoint");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("https") << "https://quibra.example"
                           << "https://quibra.example/api/app-exchange.php";
    // Spaces around the setting and the closing slash are dropped first, so the path is not joined
    // with a double slash.
    QTest::newRow("https slash") << " https://quibra.example/ "
                                 << "https://quibra.example/api/app-exchange.php";
    QTest::newRow("https port") << "https://quibra.example:8443"
                                << "https://quibra.example:8443/api/app-exchange.php";
    // The exchange returns a key, so plain http is accepted for loopback hosts only, as the next
    // three rows show.
    QTest::newRow("http elsewhere") << "http://quibra.example"
                                    << "";
    QTest::newRow("http loopback") << "http://127.0.0.1:8080"
                                   << "http://127.0.0.1:8080/api/app-exchange.php";
    QTest::newRow("http localhost") << "http://localhost:9"
                                    << "http://localhost:9/api/app-exchange.php";
    QTest::newRow("http ::1") << "http://[::1]:9"
                              << "http://[::1]:9/api/app-exchange.php";
    QTest::newRow("credentials") << "https://user:pw@quibra.example"
                                 << "";
    QTest::newRow("path") << "https://quibra.example/api"
                          << "";
    QTest::newRow("query") << "https://quibra.example?x=1"
                           << "";
    // A fragment is refused like a path or a query: a setting may hold only scheme, host and port.
    QTest::newRow("fragment") << "https://quibra.example#x"
                              << "";
    QTest::newRow("no scheme") << "quibra.example"
                               << "";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    QTest::newRow("file") << "file:///etc"
                          << "";
}

void TestTokenExchange::serviceAddress() {
    QFETCH(QString, setting);
    QFETCH(QString, endpoint);
    const std::optional<QUrl> url = TokenExchange::endpointURL(setting);
    // A refused address becomes a null QString, which compares equal to the empty text in the
    // table.
    QCOMPARE(url ? url->toString() : QString(), endpoint);
}

void TestTokenExchange::keyShape_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("plain") << "qk_live_0123456789abcdef" << true;
    QTest::newRow("punctuation") << "a-b_c.d~e+f/g=" << true;
    // 512 characters is the longest key accepted; the next row has one more and fails.
    QTest::newRow("512") << QString(512, 'k') << true;
    QTest::newRow("513") << QString(513, 'k') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << "abc def" << false;
    // A line break inside the key would end a header line and start another, so control characters
    // are refused, not removed.
    QTest::newRow("header injection") << "abc\r\nX-Evil: 1" << false;
    QTest::newRow("tab") << "abc\tdef" << false;
    QTest::newRow("delete") << "abc\x7f" << false;
    QTest::newRow("not ascii") << QString::fromUtf8("clé") << false;
}

void TestTokenExchange::keyShape() {
    QFETCH(QString, key);
    QFETCH(bool, acceptable);
    QCOMPARE(TokenExchange::isAcceptableApiKey(key), acceptable);
}

// Replies built to break the reader: each is refused with its own cause,
// never a crash and never a key.
void TestTokenExchange::hostileReplies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("cause");  // empty: the key "k-1" is accepted
    // 60,000 bytes in all, small enough to pass the size limit, so the depth check is what must
    // stop it.
    const QByteArray deep = QByteArray(30000, '[') + QByteArray(30000, ']');
    QTest::newRow("30,000 nested arrays") << deep << "reply:tooDeep";
    // The 17 arrays stand inside the outer object, which makes 18 levels. A good key beside them
    // does not save the reply.
    QTest::newRow("deep value beside the key")
        << QByteArray(R"({"success":true,"apiKey":"k-1","x":)") + QByteArray(17, '[') + QByteArray(17, ']') + "}"
        << "reply:tooDeep";
    // Nothing is closed here, yet the cause is the depth and not the syntax: depth is judged
    // before the JSON is found to be broken.
    QTest::newRow("unclosed nesting") << QByteArray(60000, '{') << "reply:tooDeep";
    QTest::newRow("brackets inside a string count for nothing")
        << QByteArray(R"({"success":true,"apiKey":"k-1","x":")") + QByteArray(5000, '[') + "\"}"
        << "";
    // Six levels: the object, three arrays, an object and an array.
    QTest::newRow("a little nesting is fine")
        << QByteArray(R"({"success":true,"apiKey":"k-1","x":[[[{"y":[1]}]]]})") << "";
    // The filler alone is 1,048,576 bytes, and the reply is refused although its key is good.
    QTest::newRow("huge") << QByteArray(R"({"success":true,"apiKey":"k-1","p":")") + QByteArray(1 << 20, 'x') + "\"}"
                          << "reply:tooLarge";
    QTest::newRow("empty") << QByteArray() << "reply:empty";
    QTest::newRow("white space") << QByteArray(" \r\n\t") << "reply:empty";
    // The key is complete but the closing brace is not there, so nothing is taken from the reply.
    QTest::newRow("cut off") << QByteArray(R"({"success":true,"apiKey":"k-1")") << "reply:notJSON";
    QTest::newRow("trailing garbage") << QByteArray(R"({"success":true,"apiKey":"k-1"} x)") << "reply:notJSON";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"success\":true,\"apiKey\":\"k-\xff\"}") << "reply:notJSON";
    // With a QByteArray on the left, + '\0' appends a real zero byte, and the text after it is
    // still part of the reply.
    QTest::newRow("NUL inside") << QByteArray(R"({"success":true,)") + '\0' + R"("apiKey":"k-1"})"
                                << "reply:notJSON";
    QTest::newRow("string") << QByteArray(R"("k-1")") << "reply:notJSONObject";
    QTest::newRow("null") << QByteArray("null") << "reply:notJSONObject";
    // A missing success and one of the wrong type have separate causes; the number 1 is not read
    // as true.
    QTest::newRow("no success") << QByteArray(R"({"apiKey":"k-1"})") << "reply:noSuccess";
    QTest::newRow("success as number") << QByteArray(R"({"success":1,"apiKey":"k-1"})") << "reply:successNotBool";
    QTest::newRow("success as object") << QByteArray(R"({"success":{},"apiKey":"k-1"})") << "reply:successNotBool";
    QTest::newRow("no key") << QByteArray(R"({"success":true})") << "reply:noKey";
    // A null key counts as missing, while a number or an array counts as a wrong type.
    QTest::newRow("null key") << QByteArray(R"({"success":true,"apiKey":null})") << "reply:noKey";
    QTest::newRow("key as number") << QByteArray(R"({"success":true,"apiKey":12345})") << "reply:keyNotString";
    QTest::newRow("key as array") << QByteArray(R"({"success":true,"apiKey":["k-1"]})") << "reply:keyNotString";
    // In the raw string \n is a backslash and an n, which JSON decodes to a line break. The key
    // must therefore be checked after decoding.
    QTest::newRow("key with escaped newline")
        << QByteArray(R"({"success":true,"apiKey":"k-1\nX-Evil: 1"})") << "reply:badKey";
    QTest::newRow("key too long") << QByteArray(R"({"success":true,"apiKey":")") + QByteArray(513, 'k') + "\"}"
                                  << "reply:badKey";
}

void TestTokenExchange::hostileReplies() {
    QFETCH(QByteArray, body);
    QFETCH(QString, cause);
    const TokenExchange::Outcome outcome = TokenExchange::parseReply(body);
    QCOMPARE(outcome.failure, cause);
    // A reply gives either a key or a cause, never both and never neither.
    QCOMPARE(outcome.apiKey.has_value(), cause.isEmpty());
    if (outcome.apiKey) QCOMPARE(*outcome.apiKey, QStringLiteral("k-1"));
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestTokenExchange)
#include "tst_token_exchange.moc"
