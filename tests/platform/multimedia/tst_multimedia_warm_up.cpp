#include "platform/MultimediaModule.h"
#include "support/LibraryLoadGate.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <future>
#include <thread>

namespace {

bool mapped(const QByteArray &library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Threads of this process named `name`.
int threadsNamed(const QByteArray &name) {
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++count;
    }
    return count;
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

    // The plugin starts its media thread through the application's gate:
    // the first player made while one of our loads runs does not wait for
    // it, and its thread starts once the load is done.
    void thePluginsMediaThreadStartsThroughTheGate() {
        MultimediaFactory *media = MultimediaModule::factory();
        if (!media) QSKIP("the multimedia plugin is not built here");
        QCOMPARE(threadsNamed("quibra-media"), 0);
        std::promise<void> inside, go;
        std::thread loading([&] {
            LibraryLoadGate::shared().load([&] {
                inside.set_value();
                go.get_future().wait();
            });
        });
        inside.get_future().wait();
        std::unique_ptr<MediaPlayback> player = media->createPlayback();
        QThread::msleep(100);  // a start made at once would show by now
        const int duringTheLoad = threadsNamed("quibra-media");
        go.set_value();
        loading.join();
        QCOMPARE(duringTheLoad, 0);
        QTRY_COMPARE_WITH_TIMEOUT(threadsNamed("quibra-media"), 1, 30000);
        player.reset();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMultimediaWarmUp)
#include "tst_multimedia_warm_up.moc"
