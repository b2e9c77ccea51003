// What the upload code sends and how it reads the answers, without a
// network: the form encoder, the snip and form replies, the multipart body
// file and its sweep, and the service address rule.

#include "cloud/FormEncoding.h"
#include "cloud/ServiceReply.h"
#include "cloud/SnipMultipartBody.h"
#include "core/ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QUrl kBase(QStringLiteral("https://quibra.example"));

// Fills the buffer with 32-bit words from a generator with the fixed seed 7, so the same words
// come out in each run and a failure can be repeated.
QByteArray randomBytes(qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(out.data());
    QRandomGenerator generator(7);
    generator.fillRange(words, size / 4);
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing body file shows up in the
// caller as a failed comparison.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it, row by row, from the slot of the same
// name with _data. In the tables a null QString stands for "no value": no link, no error or no
// accepted address. The tests branch on isNull(), so an expected value must never be null by
// accident.
class TestServiceReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the encoder to percent-encoding. A space becomes %20 and not "+", while a real "+"
    // becomes %2B, so the two stay apart after decoding.
    void formEncoding() {
        QCOMPARE(FormEncoding::percentEncode(QStringLiteral("a b&c")), QByteArray("a%20b%26c"));
        QCOMPARE(FormEncoding::percentEncode(QStringLiteral("1+1=2")), QByteArray("1%2B1%3D2"));
        QCOMPARE(FormEncoding::percentEncode(QStringLiteral("Az09-._~")), QByteArray("Az09-._~"));
        // One character can give several escapes: "é" is the two UTF-8 bytes C3 A9.
        QCOMPARE(FormEncoding::percentEncode(QString::fromUtf8("café/?")), QByteArray("caf%C3%A9%2F%3F"));
        // Pairs keep the order given, and a null value still writes its name and "=", so the
        // receiver sees an empty field and not a missing one.
        QCOMPARE(FormEncoding::encode(
                     {{QStringLiteral("unique_id"), QStringLiteral("x y")}, {QStringLiteral("imageData"), QString()}}),
                 QByteArray("unique_id=x%20y&imageData="));
    }

    // The rows cover two kinds of answer: a JSON object, judged by "success" and its link, and
    // bare text, which is either a name to join to the base address or a message to show.
    void snipReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("link");   // null when it fails
        QTest::addColumn<QString>("error");  // the description when it fails
        const QString unexpected = QStringLiteral("Unexpected response from server.");
        QTest::newRow("url") << QByteArray("{\"success\":true,\"url\":\"https://q.example/s/1\"}") << 200
                             << "https://q.example/s/1" << QString();
        // The link may also come under snip_URL when url is absent.
        QTest::newRow("snip_URL only") << QByteArray("{\"success\":true,\"snip_URL\":\"https://q.example/s/2\"}") << 200
                                       << "https://q.example/s/2" << QString();
        // A JSON success with a link wins over the HTTP status, here 500. Bare text gets no such
        // pass, as the 403 row shows.
        QTest::newRow("500 with success") << QByteArray("{\"success\":true,\"url\":\"https://q.example/s/3\"}") << 500
                                          << "https://q.example/s/3" << QString();
        // EF BB BF is the UTF-8 byte order mark; a good answer stays good with it in front.
        QTest::newRow("BOM before JSON") << QByteArray("\xEF\xBB\xBF{\"success\":true,\"url\":\"https://q.example/4\"}")
                                         << 200 << "https://q.example/4" << QString();
        QTest::newRow("success without link")
            << QByteArray("{\"success\":true}") << 200 << QString() << "Upload rejected by server.";
        QTest::newRow("success without link, message")
            << QByteArray("{\"success\":true,\"message\":\"Quota\"}") << 200 << QString() << "Quota";
        // A false success decides alone: the url beside it is ignored and the message becomes the
        // error.
        QTest::newRow("success false") << QByteArray(
                                              "{\"success\":false,\"message\":\"Bad key\",\"url\":\"https://x/1\"}")
                                       << 200 << QString() << "Bad key";
        // The text "true" is not the JSON boolean, so the answer counts as refused. No message
        // came with it, hence the stock one.
        QTest::newRow("success as text") << QByteArray("{\"success\":\"true\",\"url\":\"https://x/1\"}") << 200
                                         << QString() << "Upload rejected by server.";
        QTest::newRow("empty") << QByteArray() << 200 << QString() << "Empty response from server.";
        // White space alone is told apart from an empty body and has its own error.
        QTest::newRow("blank") << QByteArray(" \r\n\t") << 200 << QString() << unexpected;
        // The line break is trimmed before the name is joined to the base address.
        QTest::newRow("plain name") << QByteArray("abc123\n") << 200 << "https://quibra.example/abc123" << QString();
        // 199 characters is the longest text still taken as a name. Status 201 serves as well as
        // 200.
        QTest::newRow("name of 199") << QByteArray(199, 'a') << 201 << "https://quibra.example/" + QString(199, 'a')
                                     << QString();
        // With one character more the text is no name, so it comes back whole as the error
        // message.
        QTest::newRow("name of 200") << QByteArray(200, 'a') << 200 << QString() << QString(200, 'a');
        QTest::newRow("text with a space") << QByteArray("not found") << 200 << QString() << "not found";
        QTest::newRow("broken JSON") << QByteArray("{\"success\":") << 200 << QString() << "{\"success\":";
        // "Forbidden" has the shape of a name; only the status keeps it from becoming a link.
        QTest::newRow("one word on 403") << QByteArray("Forbidden") << 403 << QString() << "Forbidden";
        // Short and free of spaces, yet it must not become a link, and the error does not quote it
        // either.
        QTest::newRow("script scheme name") << QByteArray("javascript:alert(1)") << 200 << QString() << unexpected;
        QTest::newRow("script scheme link")
            << QByteArray("{\"success\":true,\"url\":\"javascript:alert(1)\"}") << 200 << QString() << unexpected;
        QTest::newRow("plain http link") << QByteArray("{\"success\":true,\"url\":\"http://q.example/s/1\"}") << 200
                                         << QString() << unexpected;
        // A link inside JSON must be absolute; unlike a bare name, it is not resolved against the
        // base address.
        QTest::newRow("relative link") << QByteArray("{\"success\":true,\"url\":\"/s/1\"}") << 200 << QString()
                                       << unexpected;
        QTest::newRow("loopback http link") << QByteArray("{\"success\":true,\"url\":\"http://127.0.0.1:8080/s/1\"}")
                                            << 200 << "http://127.0.0.1:8080/s/1" << QString();
        // Valid JSON that is not an object is handled like plain text and quoted as the message.
        QTest::newRow("JSON array") << QByteArray("[1,2]") << 200 << QString() << "[1,2]";
    }
    void snipReplies() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, link);
        QFETCH(QString, error);
        const auto outcome = ServiceReply::parseSnip(body, status, kBase);
        if (link.isNull()) {
            QVERIFY2(!outcome.link, qPrintable(outcome.link.value_or(QString())));
            QCOMPARE(outcome.error.description, error);
            QCOMPARE(outcome.error.domain, QStringLiteral("CloudManager"));
        } else {
            // The placeholder turns a missing link into a readable mismatch instead of a
            // dereference of an empty optional.
            QCOMPARE(outcome.link.value_or(QStringLiteral("(none)")), link);
        }
    }

    void formReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");  // null on success
        QTest::newRow("success") << QByteArray("{\"success\":true}") << QString();
        QTest::newRow("BOM success") << QByteArray("\xEF\xBB\xBF{\"success\":true}") << QString();
        QTest::newRow("refused, no message")
            << QByteArray("{\"success\":false}") << "Server rejected the metadata update.";
        QTest::newRow("refused with message")
            << QByteArray("{\"success\":false,\"message\":\"Unknown snip\"}") << "Unknown snip";
        // Text that is not JSON gets the fixed message here, whereas parseSnip quotes a text such
        // as "not found".
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << "Server rejected the metadata update.";
        QTest::newRow("empty") << QByteArray() << "No response from server.";
    }
    void formReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const auto outcome = ServiceReply::parseForm(body);
        if (error.isNull()) {
            QVERIFY(!outcome);
        } else {
            // QVERIFY leaves the test when there is no error, which keeps the next line from
            // dereferencing an empty optional.
            QVERIFY(outcome);
            QCOMPARE(outcome->description, error);
        }
    }

    void multipartBodyLayout() {
        QTemporaryDir dir;
        // The key is written as it stands, spaces included. The title is trimmed to "My title",
        // and the field after it, blank once trimmed, gets no part in the body.
        SnipMultipartBody::Fields fields{640,
                                         480,
                                         QStringLiteral(" key "),
                                         QStringLiteral("  My title \n"),
                                         QStringLiteral(" \n "),
                                         QStringLiteral("Boundary-X")};
        const auto written = SnipMultipartBody::write(dir.path(), QByteArray("PNGDATA"), fields);
        QVERIFY(written.ok());
        QVERIFY(QFileInfo(written.path).fileName().startsWith(QLatin1String("quibra-image-upload-")));
        QVERIFY(written.path.endsWith(QLatin1String(".multipart")));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(written.path).constData(), &info), 0);
        // The body holds the API key in clear text, so only the owner may read or write the file.
        // The mask drops the file type bits from st_mode.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        // Line ends are CRLF, and the closing boundary carries two more dashes. The 7 bytes of
        // "PNGDATA" give 12 base64 characters: two full groups of three bytes, then one byte left
        // over, hence "==".
        const QByteArray expected =
            "--Boundary-X\r\nContent-Disposition: form-data; name=\"width\"\r\n\r\n640\r\n"
            "--Boundary-X\r\nContent-Disposition: form-data; name=\"height\"\r\n\r\n480\r\n"
            "--Boundary-X\r\nContent-Disposition: form-data; name=\"apiKey\"\r\n\r\n key \r\n"
            "--Boundary-X\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMy title\r\n"
            "--Boundary-X\r\nContent-Disposition: form-data; name=\"snip\"\r\n\r\n"
            "data:image/png;base64,UE5HREFUQQ==\r\n--Boundary-X--\r\n";
        QCOMPARE(readFile(written.path), expected);
        QCOMPARE(SnipMultipartBody::newBoundary().size(), 45);
    }

    // Slices of 3 MiB give the same text as one encoding, at and around the
    // slice length.
    void slicedBase64EqualsOnePiece_data() {
        // 3 MiB is 3145728 bytes, a multiple of three, so a full slice encodes to 4194304
        // characters without padding. That is what allows the pieces to be joined: a "=" in the
        // middle would spoil the text.
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("one slice exactly") << SnipMultipartBody::kSliceBytes;
        // One byte is left for a second slice, which ends in "==". The next row leaves two bytes
        // for a third slice, which ends in a single "=".
        QTest::newRow("one byte more") << SnipMultipartBody::kSliceBytes + 1;
        QTest::newRow("two slices and a bit") << 2 * SnipMultipartBody::kSliceBytes + 2;
    }
    void slicedBase64EqualsOnePiece() {
        QFETCH(qsizetype, size);
        QTemporaryDir dir;
        const QByteArray png = randomBytes(size);
        SnipMultipartBody::Fields fields{
            1, 1, QStringLiteral("k"), std::nullopt, std::nullopt, QStringLiteral("Boundary-Y")};
        const auto written = SnipMultipartBody::write(dir.path(), png, fields);
        QVERIFY(written.ok());
        const QByteArray body = readFile(written.path);
        const QByteArray marker = "data:image/png;base64,";
        const qsizetype start = body.indexOf(marker) + marker.size();
        // The base64 alphabet used here has no dash or line break, so the search cannot stop
        // inside the image data.
        const qsizetype end = body.lastIndexOf("\r\n--Boundary-Y--");
        QVERIFY(body.mid(start, end - start) == png.toBase64());
    }

    void bodyInAMissingFolderFails() {
        QTemporaryDir dir;
        // The folder "gone" is never created. The write must not make it, but fail and hand back
        // the errno value.
        const auto failed = SnipMultipartBody::write(dir.filePath(QStringLiteral("gone")), QByteArray("x"), {});
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error, ENOENT);
    }

    // The sweep takes regular files whose names start with "quibra-" and end in ".multipart". Each
    // file that stays breaks one part of that rule: the ending, the start, the leading dot, or
    // being a link.
    void sweepRemovesOnlyOurBodies() {
        QTemporaryDir dir;
        QTemporaryDir outside;
        // QVERIFY inside a lambda returns from the lambda only, but the failure is still recorded
        // for the test.
        auto make = [&](const QString &name, int bytes) {
            QFile file(QDir(dir.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        };
        make(QStringLiteral("quibra-image-upload-A.multipart"), 1000);
        make(QStringLiteral("quibra-other.multipart"), 500);
        make(QStringLiteral("quibra-image-upload-B.png"), 10);
        make(QStringLiteral("other-upload.multipart"), 10);
        make(QStringLiteral(".quibra-hidden.multipart"), 10);
        // A link named like a body, pointing at a file elsewhere.
        const QString target = QDir(outside.path()).filePath(QStringLiteral("precious"));
        QFile precious(target);
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.close();
        QVERIFY(QFile::link(target, QDir(dir.path()).filePath(QStringLiteral("quibra-link.multipart"))));

        const auto swept = SnipMultipartBody::sweep(dir.path());
        QCOMPARE(swept.count, 2);
        // 1000 + 500 bytes, from the two files removed; files that stay add nothing.
        QCOMPARE(swept.bytes, qint64(1500));
        // Hidden is needed to list the dot file, and System would still show the link if its
        // target were gone.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        QCOMPARE(left,
                 QStringList({QStringLiteral(".quibra-hidden.multipart"), QStringLiteral("other-upload.multipart"),
                              QStringLiteral("quibra-image-upload-B.png"), QStringLiteral("quibra-link.multipart")}));
        QVERIFY(QFile::exists(target));
        QCOMPARE(SnipMultipartBody::sweep(dir.path()).count, 0);
    }

    // An accepted address is reduced to scheme, host and port. Plain http passes for loopback
    // hosts only.
    void serviceBaseAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("base");  // null when refused
        QTest::newRow("https") << "https://quibra.example"
                               << "https://quibra.example";
        QTest::newRow("https with slash and port") << " https://quibra.example:8443/ "
                                                   << "https://quibra.example:8443";
        QTest::newRow("plain http") << "http://quibra.example" << QString();
        QTest::newRow("loopback http") << "http://127.0.0.1:9000"
                                       << "http://127.0.0.1:9000";
        QTest::newRow("localhost http") << "http://localhost:9000"
                                        << "http://localhost:9000";
        QTest::newRow("ipv6 loopback") << "http://[::1]:9000"
                                       << "http://[::1]:9000";
        // Credentials, a path or a query make the address invalid; they are not stripped to rescue
        // the rest.
        QTest::newRow("credentials") << "https://user:pw@quibra.example" << QString();
        QTest::newRow("path") << "https://quibra.example/api" << QString();
        QTest::newRow("query") << "https://quibra.example?x=1" << QString();
        QTest::newRow("other scheme") << "ftp://quibra.example" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void serviceBaseAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, base);
        const auto parsed = ServiceConfig::parseBaseURL(text);
        if (base.isNull()) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            QCOMPARE(parsed->toString(), base);
        }
        // The same text goes through the constructor: an endpoint must exist exactly when the
        // address was accepted, so both ways into the class apply one rule.
        const ServiceConfig config(text, QStringLiteral("s"));
        QCOMPARE(config.endpoint(QStringLiteral("/api/save_snip.php")).has_value(), !base.isNull());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestServiceReply)
#include "tst_service_reply.moc"
