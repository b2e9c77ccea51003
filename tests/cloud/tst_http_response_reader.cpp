// The reader of HTTP answers that the video chunks' connection uses: the
// framings a host may choose, answers split at every byte, interim answers,
// whether the connection may carry the next request, and answers it must
// refuse.
#include "cloud/HttpResponseReader.h"

#include <QtTest>

// Two data-driven tests feed whole answers to a fresh reader, and a third builds its readers with
// small limits. The rows of framings must end complete, those of refusals in an error. Each test
// sees the reader only through feed, which returns the bytes it took, endOfStream, which reports
// the peer's close, and the getters.
class TestHttpResponseReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framings_data();
    void framings();
    void refusals_data();
    void refusals();
    void keepsAtMostTheLimit();
};

void TestHttpResponseReader::framings_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("head");
    QTest::addColumn<bool>("closed");  // the peer closed after the bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<qsizetype>("used");  // -1: every byte
    // A 204 has no body by definition, so the blank line ends the answer although no length is
    // given.
    QTest::newRow("tus chunk answer")
        << QByteArray("HTTP/1.1 204 No Content\r\nTus-Resumable: 1.0.0\r\nUpload-Offset: 16777216\r\n\r\n") << false
        << false << 204 << QByteArray() << true << qsizetype(-1);
    QTest::newRow("length") << QByteArray("HTTP/1.1 500 Internal\r\nContent-Length: 5\r\n\r\nerror") << false << false
                            << 500 << QByteArray("error") << true << qsizetype(-1);
    // The size before the semicolon counts: 3 gives abc, 1 gives the dot, 0 ends the data. The
    // trailer field and its blank line still belong to the answer and must be taken, or they would
    // be read as the start of the next one.
    QTest::newRow("chunked with extension and trailer")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n1\r\n.\r\n0\r\nT: v\r\n\r\n")
        << false << false << 200 << QByteArray("abc.") << true << qsizetype(-1);
    // With neither a length nor chunks only the close marks the end, so the connection cannot be
    // kept.
    QTest::newRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << false << true << 200
                                 << QByteArray("all of it") << false << qsizetype(-1);
    // Without the head flag the reader would wait here for 99 bytes that never come.
    QTest::newRow("HEAD names a length it does not send")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nUpload-Offset: 7\r\n\r\n") << true << false << 200
        << QByteArray() << true << qsizetype(-1);
    QTest::newRow("interim 100 Continue skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n") << false
        << false << 201 << QByteArray() << true << qsizetype(-1);
    QTest::newRow("close asked") << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n") << false << false
                                 << 204 << QByteArray() << false << qsizetype(-1);
    QTest::newRow("HTTP/1.0 without keep-alive") << QByteArray("HTTP/1.0 204 No Content\r\n\r\n") << false << false
                                                 << 204 << QByteArray() << false << qsizetype(-1);
    QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << false << false
                                       << 200 << QByteArray("ok") << true << qsizetype(-1);
    // The 204 takes 23 bytes of status line and two line ends of 2, which makes 27. The 8 bytes
    // after it belong to the next answer.
    QTest::newRow("bytes past the answer are left") << QByteArray("HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1") << false
                                                    << false << 204 << QByteArray() << true << qsizetype(27);
}

// Fed whole and one byte at a time, the answer reads the same.
void TestHttpResponseReader::framings() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, head);
    QFETCH(bool, closed);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);
    QFETCH(qsizetype, used);
    for (const bool bytewise : {false, true}) {
        HttpResponseReader reader(head, 1 << 20);
        qsizetype taken = 0;
        if (bytewise) {
            // The loop stops once the answer is complete, so taken is 27 in both passes for the
            // row with bytes left over.
            for (qsizetype i = 0; i < answer.size() && !reader.isComplete(); ++i)
                taken += reader.feed(QByteArrayView(answer).sliced(i, 1));
        } else {
            taken = reader.feed(answer);
        }
        // Before the close is reported the answer must still be open, as more body could follow.
        if (closed) {
            QVERIFY(!reader.isComplete());
            reader.endOfStream();
        }
        QVERIFY2(reader.isComplete(), bytewise ? "byte by byte" : "whole");
        QCOMPARE(reader.status(), status);
        QCOMPARE(reader.body(), body);
        QCOMPARE(reader.keepAlive(), keepAlive);
        QCOMPARE(taken, used < 0 ? answer.size() : used);
    }
}

void TestHttpResponseReader::refusals_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n");
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x4 No\r\n\r\n");
    QTest::newRow("field without colon") << QByteArray("HTTP/1.1 204 No Content\r\nbroken\r\n\r\n");
    QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n");
    QTest::newRow("chunk size not hex") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
    // The 17 bytes of the status line come on top of the limit, and the field line never ends.
    QTest::newRow("endless header section")
        << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray(HttpResponseReader::kMaxHeaderBytes, 'a');
    // One interim answer has 25 bytes, so the repeats add up to about 1.25 times the limit while
    // each stays far below it. A limit that began anew with every interim answer would not stop
    // them.
    QTest::newRow("endless interim answers")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(HttpResponseReader::kMaxHeaderBytes / 20);
}

void TestHttpResponseReader::refusals() {
    QFETCH(QByteArray, answer);
    HttpResponseReader reader(false, 1 << 20);
    reader.feed(answer);
    QVERIFY(reader.hasError());
    QVERIFY(!reader.isComplete());
    // A close does not turn a refused answer into a complete one.
    reader.endOfStream();
    QVERIFY(!reader.isComplete());
}

void TestHttpResponseReader::keepsAtMostTheLimit() {
    // A body past the cap is refused where it passes it, not read to its end.
    HttpResponseReader reader(false, 4);
    // The head has 39 bytes and the body 10. All 49 count as taken although only 4 body bytes may
    // be kept, and the status stays readable after the error.
    QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"), 49);
    QVERIFY(reader.hasError());
    QVERIFY(reader.tooLarge());
    QCOMPARE(reader.status(), 200);
    QVERIFY(reader.body().size() <= 4);
    // However the answer is cut into parts, it ends at the whole cap.
    HttpResponseReader trailers(false, 4);
    // The zero chunk opens the trailer section, and without a blank line it stays open for the
    // fields fed below.
    trailers.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n");
    const QByteArray trailer = "T: v\r\n";
    // Counts the bytes taken, 6000 per full turn, so that a reader that takes them without
    // refusing leaves the loop at twice the cap and fails the check after it.
    qint64 fed = 0;
    while (!trailers.hasError() && fed < 2 * trailers.maxAnswerBytes()) fed += trailers.feed(trailer.repeated(1000));
    QVERIFY(trailers.tooLarge());
    QVERIFY(trailers.answerBytes() <= trailers.maxAnswerBytes());
    // A body cut short by the close is no answer.
    HttpResponseReader cut(false, 100);
    cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123");
    cut.endOfStream();
    QVERIFY(!cut.isComplete());
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestHttpResponseReader)
#include "tst_http_response_reader.moc"
