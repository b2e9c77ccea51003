// Snip uploads and form posts against the fake web service: what reaches the
// service, how each kind of reply ends, transport failures, and the HUD
// entry of every upload.

#include "FakeService.h"
#include "cloud/CloudManager.h"
#include "cloud/UploadCenter.h"
#include "core/ServiceConfig.h"
#include "testing/FakeScheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage testImage(int width, int height, qreal dpr = 1.0) {
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(20, 120, 200));
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(250, 200, 40));
    // Painting has to end before the image is changed and returned, since a painter must not be
    // active on an image that is being copied.
    painter.end();
    // Set after painting, so the rectangles above are in pixels. Set before, a ratio of 2 would
    // make the painter scale them to twice their size.
    image.setDevicePixelRatio(dpr);
    return image;
}

// Pixels no compressor can shrink: a large body.
QImage noiseImage(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // A fixed start value gives the same pixels, and so the same body, on each run.
    quint32 state = 12345;
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // A linear congruential step. The product is meant to overflow: unsigned arithmetic
            // wraps at 32 bits, which keeps the sequence well defined.
            state = state * 1664525u + 1013904223u;
            line[x] = state;
        }
    }
    return image;
}

}  // namespace

// Most tests here build a Fixture of their own, arm a fault at the service under a fresh key, send
// through one of the blocking helpers, and then compare the result with the HUD entry, the
// requests the service recorded and the folder of body files. The service, clock and folder are
// shared by all tests, so the fresh key is what keeps one test's faults and requests away from
// another's, and each upload has to leave the folder empty for the next check.
class TestCloudManager : public QObject {
    Q_OBJECT

    FakeService m_service;
    FakeScheduler m_clock;
    QTemporaryDir m_bodies;

    // One cloud manager with its own configuration and upload centre, so a test starts with an
    // empty list of HUD entries and can change the request timeout for itself alone.
    struct Fixture {
        explicit Fixture(const QString &base, const QString &secret, FakeScheduler &clock, const QString &bodies)
            : config(base, secret), center(clock), cloud(config, center, bodies) {}
        // The order of these members matters: they are built from top to bottom, and the manager
        // is made from the two above it. It is also destroyed first, while both still exist.
        ServiceConfig config;
        UploadCenter center;
        CloudManager cloud;
    };
    // Only a null base means the fake service's address. An empty string that isn't null is passed
    // on as it is, which is how a test asks for a configuration without an address.
    std::unique_ptr<Fixture> make(const QString &base = {}) {
        return std::make_unique<Fixture>(base.isNull() ? m_service.url : base, m_service.secret, m_clock,
                                         m_bodies.path());
    }

    // Turns the callback into a plain return value by running the event loop until the completion
    // arrives. If none comes within 30 seconds the result is a failure with code -99, so a test
    // reports it and doesn't hang. Completions that arrive during the call itself work too, as the
    // condition is then already true.
    static SnipUploadResult upload(CloudManager &cloud, const QImage &image, const QString &key,
                                   std::optional<QString> title = std::nullopt,
                                   std::optional<QString> caption = std::nullopt) {
        std::optional<SnipUploadResult> result;
        cloud.uploadSnip(image, key, QStringLiteral("Scroll Snip"), title, caption,
                         [&](SnipUploadResult r) { result = std::move(r); });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000)) {
            return SnipUploadResult::failure({QStringLiteral("test"), -99, QStringLiteral("no completion")});
        }
        return *result;
    }

    // Like upload(), but here an empty optional means success, so it can't also mean "not answered
    // yet"; the separate flag tells the two apart. On a timeout the caller's flag is left as it
    // was and the error has code -99.
    static std::optional<CloudError> post(CloudManager &cloud, const QString &url, const FormEncoding::Fields &fields,
                                          bool *called = nullptr) {
        bool done = false;
        std::optional<CloudError> out;
        cloud.postForm(url, fields, [&](std::optional<CloudError> e) {
            out = std::move(e);
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 30000)) return CloudError::make(QStringLiteral("no answer"), -99);
        if (called) *called = done;
        return out;
    }

    // Hidden files count as well, so a body file whose name starts with a dot would not go
    // unnoticed.
    bool bodiesLeft() const { return !QDir(m_bodies.path()).isEmpty(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    // QTest runs this before the other tests and skips them all if it fails, so a missing service
    // shows up as one clear failure and not as many timeouts.
    void initTestCase() {
        if (!m_service.available())
            QFAIL("the fake web service is not running (run the tests in scripts/test-session)");
        QVERIFY(m_bodies.isValid());
    }

    void uploadReachesTheServiceAndGivesALink() {
        auto f = make();
        const QString key = FakeService::newScope();
        // At a ratio of 2 the 200 by 100 pixels are 100 by 50 points, so the size fields below
        // tell whether points or pixels were sent.
        const QImage image = testImage(200, 100, 2.0);
        const SnipUploadResult result =
            upload(f->cloud, image, key, QStringLiteral("  Quarterly chart \n"), QStringLiteral("Numbers & notes"));
        QVERIFY2(result.ok(), qPrintable(result.error.description));
        QVERIFY(result.link->startsWith(m_service.url + QStringLiteral("/s/")));

        const QJsonArray requests = m_service.requests(key);
        // The key is new, so the list holds this upload alone: one request, sent once.
        QCOMPARE(requests.size(), 1);
        const QJsonObject sent = requests.at(0).toObject();
        const QJsonObject fields = sent.value(QStringLiteral("fields")).toObject();
        QCOMPARE(fields.value(QStringLiteral("width")).toString(), QStringLiteral("100"));  // points
        QCOMPARE(fields.value(QStringLiteral("height")).toString(), QStringLiteral("50"));
        QCOMPARE(fields.value(QStringLiteral("apiKey")).toString(), key);
        QCOMPARE(fields.value(QStringLiteral("title")).toString(), QStringLiteral("Quarterly chart"));
        QCOMPARE(fields.value(QStringLiteral("description")).toString(), QStringLiteral("Numbers & notes"));
        const QJsonObject snip = sent.value(QStringLiteral("snip")).toObject();
        QCOMPARE(snip.value(QStringLiteral("prefix")).toString(), QStringLiteral("data:image/png;base64,"));
        const QByteArray png = *CloudManager::encodePng(image);
        // Length and hash are those of the PNG itself, not of its base64 text, which would be
        // about a third longer. Encoding the same image again has to give the same bytes for this
        // to hold.
        QCOMPARE(snip.value(QStringLiteral("length")).toInt(), int(png.size()));
        QCOMPARE(snip.value(QStringLiteral("sha256")).toString().toLatin1(),
                 QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
        const QJsonObject headers = sent.value(QStringLiteral("headers")).toObject();
        QCOMPARE(headers.value(QStringLiteral("x-quibra-secret")).toString(), m_service.secret);
        // Only the start is compared, since the rest of the boundary is not fixed by this test.
        QVERIFY(headers.value(QStringLiteral("content-type"))
                    .toString()
                    .startsWith(QStringLiteral("multipart/form-data; boundary=Boundary-")));

        // The HUD entry ended as a success, and the body file is gone.
        QCOMPARE(f->center.uploads().size(), size_t(1));
        QCOMPARE(f->center.uploads().at(0).phase, ActiveUpload::Phase::succeeded);
        QCOMPARE(f->center.uploads().at(0).subtitle, std::optional<QString>(QStringLiteral("Scroll Snip")));
        QVERIFY(!bodiesLeft());
    }

    // The body decides before the status does. A row has either a link or an error, and the null
    // one of the two tells the test which outcome to expect.
    void repliesDecide_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("link");  // "BASE/…" for the service's address; null when it fails
        QTest::addColumn<QString>("error");
        QTest::newRow("plain name") << 200 << QByteArray("abc123") << "BASE/abc123" << QString();
        QTest::newRow("one word on 403") << 403 << QByteArray("Forbidden") << QString() << "Forbidden";
        // A JSON reply that reports success is believed even when the status is 500.
        QTest::newRow("success on 500") << 500 << QByteArray("{\"success\":true,\"url\":\"https://q.example/s/9\"}")
                                        << "https://q.example/s/9" << QString();
        // The byte order mark in front must not stop the JSON from being read, and the link is
        // also accepted under this second name.
        QTest::newRow("BOM") << 200 << QByteArray("\xEF\xBB\xBF{\"success\":true,\"snip_URL\":\"https://q.example/b\"}")
                             << "https://q.example/b" << QString();
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"message\":\"Over quota\"}")
                                       << QString() << "Over quota";
        QTest::newRow("missing members") << 200 << QByteArray("{\"success\":true}") << QString()
                                         << "Upload rejected by server.";
        QTest::newRow("HTML page") << 502 << QByteArray("<html><body>Bad gateway</body></html>") << QString()
                                   << "<html><body>Bad gateway</body></html>";
        QTest::newRow("empty") << 200 << QByteArray() << QString() << "Empty response from server.";
        // Success alone is not enough: a link that is not a web address is turned down, because it
        // would be handed to the user to open.
        QTest::newRow("script link") << 200 << QByteArray("{\"success\":true,\"url\":\"javascript:alert(1)\"}")
                                     << QString() << "Unexpected response from server.";
    }
    void repliesDecide() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, link);
        QFETCH(QString, error);
        auto f = make();
        const QString key = FakeService::newScope();
        // The fault must be armed before the upload starts. The body travels as base64 so that
        // bytes such as the byte order mark reach the service unchanged inside the JSON.
        QVERIFY(m_service.arm(key, QStringLiteral("/quibra/quibra.php"),
                              {{QStringLiteral("status"), status},
                               {QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64())}}));
        const SnipUploadResult result = upload(f->cloud, testImage(40, 30), key);
        if (link.isNull()) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error.description, error);
            QCOMPARE(f->center.uploads().at(0).phase, ActiveUpload::Phase::failed);
            // The result keeps the message as received, while the HUD entry shows it after
            // cleanMessage(); the row with the HTML page has markup in it.
            QCOMPARE(f->center.uploads().at(0).detail(), UploadCenter::cleanMessage(error));
        } else {
            QVERIFY2(result.ok(), qPrintable(result.error.description));
            QCOMPARE(*result.link, QString(link).replace(QStringLiteral("BASE"), m_service.url));
        }
        QVERIFY(!bodiesLeft());
    }

    // A redirect would carry the secret and the key elsewhere: it is a
    // failure, and nothing follows it.
    void redirectsAreNotFollowed() {
        auto f = make();
        const QString key = FakeService::newScope();
        const QString elsewhere = m_service.url + QStringLiteral("/api/save_snip.php");
        // Status 307 asks the client to repeat the same POST, body included, at the new address.
        // Had it been followed, the service would have recorded a second request under this key.
        QVERIFY(m_service.arm(key, QStringLiteral("/quibra/quibra.php"),
                              {{QStringLiteral("status"), 307},
                               {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), elsewhere}}}}));
        const SnipUploadResult result = upload(f->cloud, testImage(40, 30), key);
        QVERIFY(!result.ok());
        QCOMPARE(result.error.description, QStringLiteral("Unexpected response from server."));
        QCOMPARE(m_service.requests(key).size(), 1);

        QVERIFY(m_service.arm(key, QStringLiteral("/api/save_snip.php"),
                              {{QStringLiteral("status"), 302},
                               {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), elsewhere}}}}));
        const auto error = post(f->cloud, elsewhere, {{QStringLiteral("apikey"), key}});
        QVERIFY(error);
        // One request from the snip upload and one from this post. The redirect points back to the
        // same endpoint, so following it would have made three.
        QCOMPARE(m_service.requests(key).size(), 2);
    }

    void wrongSecretIsRefused() {
        // Built directly because make() passes the right secret. No fault is armed: the refusal is
        // the service's own.
        auto f = std::make_unique<Fixture>(m_service.url, QStringLiteral("not-the-secret"), m_clock, m_bodies.path());
        const SnipUploadResult result = upload(f->cloud, testImage(20, 20), FakeService::newScope());
        QVERIFY(!result.ok());
        QCOMPARE(result.error.description, QStringLiteral("Forbidden"));
    }

    void transportFailures() {
        auto f = make();
        const QString key = FakeService::newScope();
        // Qt sends a request again when the connection closes before any
        // reply: every try is dropped.
        QVERIFY(m_service.arm(key, QStringLiteral("/quibra/quibra.php"), {{QStringLiteral("drop"), true}}, 5));
        SnipUploadResult result = upload(f->cloud, testImage(20, 20), key);
        QVERIFY(!result.ok());
        QCOMPARE(result.error.domain, QStringLiteral("QNetworkReply"));
        QCOMPARE(result.error.description, QStringLiteral("The server closed the connection."));
        // The address must not leak into a message that users see.
        QVERIFY(!result.error.description.contains(m_service.url));

        // Shortens the wait for this manager only, far below the 30 seconds after which upload()
        // itself gives up, so the failure seen is the manager's own.
        f->cloud.setRequestTimeout(600);
        // A new key, because drops left over from the five armed above would still apply to the
        // old one.
        const QString stalled = FakeService::newScope();
        QVERIFY(m_service.arm(stalled, QStringLiteral("/quibra/quibra.php"), {{QStringLiteral("stallMs"), -1}}));
        result = upload(f->cloud, testImage(20, 20), stalled);
        QVERIFY(!result.ok());
        QCOMPARE(result.error.description, QStringLiteral("The server took too long to answer."));
        // This manager has now made two uploads, so the entry in question is the last one.
        QCOMPARE(f->center.uploads().back().phase, ActiveUpload::Phase::failed);
        QVERIFY(!bodiesLeft());

        // Nothing listens on port 1.
        auto closed = make(QStringLiteral("http://127.0.0.1:1"));
        result = upload(closed->cloud, testImage(20, 20), key);
        QCOMPARE(result.error.description, QStringLiteral("Couldn't reach the server."));
    }

    void earlyFailuresShowNothing_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("nullImage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("code");
        // The null base selects the working service, so the missing image is the only thing wrong
        // in this row.
        QTest::newRow("no image") << QString() << true << "Failed to convert image to PNG" << 0;
        QTest::newRow("no service address") << "" << false << "Invalid snip endpoint URL." << -1;
        // Plain http is refused for this host before anything is sent, whereas the loopback
        // address in transportFailures() gets as far as a connection attempt.
        QTest::newRow("plain http elsewhere") << "http://quibra.example" << false << "Invalid snip endpoint URL." << -1;
    }
    void earlyFailuresShowNothing() {
        QFETCH(QString, base);
        QFETCH(bool, nullImage);
        QFETCH(QString, error);
        QFETCH(int, code);
        auto f = make(base);
        bool calledAtOnce = false;
        // Starts as a success, so the checks below can't pass on a value that the completion never
        // set.
        SnipUploadResult result = SnipUploadResult::success(QString());
        f->cloud.uploadSnip(nullImage ? QImage() : testImage(10, 10), QStringLiteral("k"), std::nullopt, std::nullopt,
                            std::nullopt, [&](SnipUploadResult r) {
                                result = std::move(r);
                                calledAtOnce = true;
                            });
        // No event loop has run since the call, so the completion must have been called from
        // inside uploadSnip().
        QVERIFY(calledAtOnce);
        QVERIFY(!result.ok());
        QCOMPARE(result.error.description, error);
        QCOMPARE(result.error.code, code);
        // These failures come before the upload is announced, so the HUD has no entry to show as
        // failed.
        QVERIFY(f->center.uploads().empty());
    }

    void progressStaysShortOfFull() {
        auto f = make();
        QList<double> seen;
        connect(&f->center, &UploadCenter::uploadsChanged, this, [&] {
            const auto &uploads = f->center.uploads();
            if (!uploads.empty() && uploads.back().phase == ActiveUpload::Phase::sending)
                seen << uploads.back().progress;
        });
        // The 1,960,000 pixels hold about 5.9 million bytes of colour that hardly compress, so the
        // body goes out in several steps. A small image could be sent before any progress is seen.
        const SnipUploadResult result = upload(f->cloud, noiseImage(1400), FakeService::newScope());
        QVERIFY2(result.ok(), qPrintable(result.error.description));
        // Also guards the two lines below: max_element() on an empty list would give the end
        // iterator, which must not be read.
        QVERIFY(seen.size() >= 2);
        // Sent bytes alone never show as complete, because the upload may still fail until the
        // reply is in.
        QVERIFY(*std::max_element(seen.begin(), seen.end()) <= 0.99);
        QVERIFY(*std::max_element(seen.begin(), seen.end()) > 0.5);
    }

    void formPosts() {
        auto f = make();
        const QString key = FakeService::newScope();
        const QString url = m_service.url + QStringLiteral("/api/update_video_app.php");
        auto error = post(f->cloud, url,
                          {{QStringLiteral("apikey"), key},
                           {QStringLiteral("unique_id"), QStringLiteral("vid42")},
                           {QStringLiteral("title"), QStringLiteral("Tom & Jerry + friends")},
                           {QStringLiteral("description"), QString()}});
        QVERIFY2(!error, qPrintable(error ? error->description : QString()));
        const QJsonObject sent = m_service.requests(key).at(0).toObject();
        // The raw body shows the encoding itself: a space as %20, "&" as %26 so that it doesn't
        // end the field, and "+" as %2B so that it isn't read as a space.
        QVERIFY(sent.value(QStringLiteral("rawBody"))
                    .toString()
                    .contains(QStringLiteral("title=Tom%20%26%20Jerry%20%2B%20friends")));
        // The service reads the form back exactly (it takes "+" for a space).
        QCOMPARE(sent.value(QStringLiteral("fields")).toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Tom & Jerry + friends"));

        QVERIFY(m_service.arm(key, QStringLiteral("/api/update_video_app.php"),
                              {{QStringLiteral("body"), QStringLiteral("{\"success\":false}")}}));
        error = post(f->cloud, url, {{QStringLiteral("apikey"), key}});
        // If the post wrongly succeeds, value_or() supplies a blank error, so the comparison fails
        // cleanly and no empty optional is read.
        QCOMPARE(error.value_or(CloudError{}).description, QStringLiteral("Server rejected the metadata update."));
        QVERIFY(m_service.arm(key, QStringLiteral("/api/update_video_app.php"),
                              {{QStringLiteral("status"), 500}, {QStringLiteral("body"), QStringLiteral("Oops")}}));
        // Unlike a snip upload refused with one word, the reply's own text is not shown here; the
        // general message takes its place.
        error = post(f->cloud, url, {{QStringLiteral("apikey"), key}});
        QCOMPARE(error.value_or(CloudError{}).description, QStringLiteral("Server rejected the metadata update."));

        // The first has no scheme or host, and the second is plain http to a host that is not
        // local.
        for (const QString &bad : {QStringLiteral("not a url"), QStringLiteral("http://quibra.example/api/x.php")}) {
            bool called = false;
            error = post(f->cloud, bad, {}, &called);
            // A refused address must still be answered; otherwise a caller waiting for the
            // completion would wait for good.
            QVERIFY(called);
            QCOMPARE(error.value_or(CloudError{}).description, QStringLiteral("Invalid metadata endpoint URL."));
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCloudManager)
#include "tst_cloud_manager.moc"
