#include "platform/MultimediaModule.h"

#include <QFile>
#include <QTest>

namespace {

bool mapped(const QByteArray &library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

class TestMultimediaWarmUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The warm-up loads Qt's FFmpeg media backend (and with it FFmpeg) off
    // the main thread, once, without making any media object.
    void loadsTheBackendOnAWorker() {
        const QByteArray backend("libffmpegmediaplugin.so");
        QVERIFY(!mapped(backend));
        MultimediaModule::warmUpInBackground();
        MultimediaModule::warmUpInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(mapped(backend), 30000);
        QVERIFY(mapped("libavformat.so"));
        QVERIFY(!MultimediaModule::isLoaded());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMultimediaWarmUp)
#include "tst_multimedia_warm_up.moc"
