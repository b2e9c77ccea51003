#include "platform/portal/ScreenCastGrant.h"
#include "platform/x11/XcbTestClient.h"
#include "testing/MediaProbe.h"
#include "testing/XcbSolidWindow.h"
#include "testing/ProgramFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include <X11/keysym.h>

namespace {

const QRect kRecordedWindow(1500, 760, 300, 200);
constexpr quint32 kRecordedColour = 0xcc3311;

bool nearColour(QRgb pixel, quint32 rgb) {
    // The encoder's 4:2:0 colour and rounding move a flat colour a little.
    constexpr int kTolerance = 16;
    return std::abs(qRed(pixel) - int((rgb >> 16) & 0xff)) <= kTolerance &&
           std::abs(qGreen(pixel) - int((rgb >> 8) & 0xff)) <= kTolerance &&
           std::abs(qBlue(pixel) - int(rgb & 0xff)) <= kTolerance;
}

}  // namespace

// The real program in a headless GNOME session (mutter, Xwayland, the
// portal's GNOME backend): a recording's frames come from the portal's
// screen cast, so they show an X window where the compositor shows it, and
// the cast starts without the chooser because the restore token in the
// settings file is the one a grant was stored under.
class TestWaylandRecording : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;  // a home of its own for each take
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();

    QString settingsPath() const { return m_home->filePath(QStringLiteral("config/Quibra/Quibra.conf")); }
    int loggedCount(const QByteArray &text) const {
        QFile log(m_home->filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(text)) : 0;
    }
    // The program's log, to show with a failure.
    QByteArray logText() const {
        QFile log(m_home->filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(3000) : QByteArray();
    }
    // When the program logged the first line holding `text`, by its own
    // clock (ms since the epoch); -1 when no line holds it.
    qint64 loggedAt(const QByteArray &text) const {
        QFile log(m_home->filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        if (!log.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.contains(text)) continue;
            const QDateTime when =
                QDateTime::fromString(QString::fromUtf8(line.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            return when.isValid() ? when.toMSecsSinceEpoch() : -1;
        }
        return -1;
    }
    QJsonArray videos() const { return ProgramFolders::vaultRecords(*m_home, QStringLiteral("video")); }
    int action(const QString &name) { return ProgramFolders::forwardAction(m_env, name); }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariable("QUIBRA_TEST_WAYLAND") != QLatin1String("gnome"))
            QSKIP("needs the GNOME test session: QUIBRA_TEST_WAYLAND=gnome scripts/test-session");
    }
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        m_env = QProcessEnvironment::systemEnvironment();
    }

    // The file runs from the countdown's end to Stop, with or without a
    // countdown (the cast opens while it runs).
    void recordingShowsTheScreenThroughTheCast_data() {
        QTest::addColumn<int>("countdown");
        QTest::newRow("no countdown") << 0;
        QTest::newRow("3 s countdown") << 3;
    }
    void recordingShowsTheScreenThroughTheCast() {
        QFETCH(int, countdown);
        const QString token = ScreenCastGrant::grantFirstMonitor();
        QVERIFY2(!token.isEmpty(), "could not store a screen cast grant in the portal's permission store");
        ProgramFolders::useOwnFolders(m_env, *m_home);
        const QString videosDir = m_home->filePath(QStringLiteral("videos"));
        QDir().mkpath(videosDir);
        QDir().mkpath(m_home->filePath(QStringLiteral("config/Quibra")));
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("recordingCountdown"), countdown);
            settings.setValue(QStringLiteral("autoDND"), false);
            settings.setValue(QStringLiteral("postRecordingAction"), QStringLiteral("Save Locally"));
            settings.setValue(QStringLiteral("defaultFps"), 30);
            settings.setValue(QStringLiteral("recordingPath"), videosDir);
            settings.setValue(QStringLiteral("screenCastRestoreToken"), token);
        }
        XcbSolidWindow window(kRecordedWindow, kRecordedColour);
        QVERIFY(window.ok());

        QProcess app;
        app.setProcessEnvironment(m_env);
        app.start(QStringLiteral(QUIBRA_BINARY), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(loggedCount("launch finished") > 0, 20000);
        XcbTestClient keyboard;
        QVERIFY(keyboard.ok());
        QCOMPARE(action(QStringLiteral("start-recording")), 0);
        // The recorder panel's default button starts the take (after the
        // countdown, when there is one).
        // The file runs from the countdown's end (or from a later first frame
        // of the cast, which the log's start then follows) to Stop. Stop is
        // sent by another process, which a busy machine starts slowly, so
        // the take's length is known within two bounds: at least from the
        // logged start to the moment Stop was sent, at most from the
        // earliest moment it could start (the first key press, or the
        // logged end of the countdown) to the moment the file was saved.
        const qint64 firstPress = QDateTime::currentMSecsSinceEpoch();
        const auto look = [&] { return loggedCount("recording started —") < 1; };
        for (int attempt = 0; attempt < 30 && look(); ++attempt) {
            if (countdown == 0 || loggedCount("countdown ended") == 0) {
                keyboard.tap(XK_Return);
                keyboard.sync();
            }
            for (int n = 0; n < 50 && look(); ++n) QTest::qWait(10);
        }
        if (loggedCount("recording started —") != 1) qWarning().noquote() << logText();
        QVERIFY2(loggedCount("recording started —") == 1, "the take did not start (the program's log above)");
        // Its frames come from the portal's cast (Xwayland's own picture
        // would show the X window as well).
        QVERIFY(loggedCount("screen cast started —") >= 1);
        QTest::qWait(6000);
        const qint64 stopSent = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(action(QStringLiteral("stop-recording")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(videos().size() == 1, 30000);
        const qint64 saved = QDateTime::currentMSecsSinceEpoch();
        const qint64 started = loggedAt("recording started —");
        const qint64 earliest = countdown > 0 ? loggedAt("countdown ended") : firstPress;
        QVERIFY(started > 0 && earliest > 0);
        app.terminate();
        QVERIFY(app.waitForFinished(30000));

        const QString file = videos().first().toObject().value("filePath").toString();
        const QJsonObject video = MediaProbe::stream(MediaProbe::probe(file), "video");
        QCOMPARE(video.value("width").toInt(), 1920);
        QCOMPARE(video.value("height").toInt(), 1080);
        // As long as the take ran: nothing lost at its start or its end,
        // nothing from before it.
        const double fileSeconds = video.value("duration").toString().toDouble();
        const double least = double(stopSent - started) / 1000, most = double(saved - earliest) / 1000;
        qInfo("file %.2f s; the take ran at least %.2f s and at most %.2f s; it started %.2f s after %s", fileSeconds,
              least, most, double(started - earliest) / 1000,
              countdown > 0 ? "the countdown ended" : "the first key press");
        QVERIFY2(fileSeconds >= least - 0.2 && fileSeconds <= most + 0.2,
                 qPrintable(QStringLiteral("file %1 s, take %2 to %3 s").arg(fileSeconds).arg(least).arg(most)));
        const QString still = m_home->filePath(QStringLiteral("frame.png"));
        MediaProbe::run("ffmpeg", {"-v", "error", "-ss", "1", "-i", file, "-frames:v", "1", still});
        const QImage frame(still);
        QVERIFY2(!frame.isNull(), "no frame could be decoded from the recording");
        QVERIFY2(nearColour(frame.pixel(kRecordedWindow.center()), kRecordedColour),
                 qPrintable(QStringLiteral("window pixel %1").arg(frame.pixel(kRecordedWindow.center()), 0, 16)));
        // The token the portal gave back is kept for the next take.
        QVERIFY(!QSettings(settingsPath(), QSettings::IniFormat)
                     .value(QStringLiteral("screenCastRestoreToken"))
                     .toString()
                     .isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestWaylandRecording)
#include "tst_wayland_recording.moc"
