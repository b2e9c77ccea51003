#include "platform/MultimediaModule.h"

#include <QFile>
#include <QTest>
#include <QThread>

namespace {

bool mapped(const QByteArray &library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

class TestMultimediaWarmUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The warm-up loads Qt's FFmpeg media backend (and with it FFmpeg) and
    // our plugin off the main thread, once, without making any media
    // object; the plugin's object then belongs to the main thread, as when
    // the main thread loaded it, and the first factory() call finds it.
    void loadsTheBackendOnAWorker() {
        const QByteArray backend("libffmpegmediaplugin.so");
        QVERIFY(!mapped(backend));
        QVERIFY(!MultimediaModule::isWarm());
        MultimediaModule::warmUpInBackground();
        MultimediaModule::warmUpInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(MultimediaModule::isWarm(), 30000);
        QVERIFY(mapped(backend));
        QVERIFY(mapped("libavformat.so"));
        if (!mapped("quibra_multimedia.so")) QSKIP("the multimedia plugin is not built here");
        QVERIFY(MultimediaModule::isLoaded());
        auto *plugin = dynamic_cast<QObject *>(MultimediaModule::factory());
        QVERIFY(plugin);
        QCOMPARE(plugin->thread(), QThread::currentThread());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMultimediaWarmUp)
#include "tst_multimedia_warm_up.moc"
