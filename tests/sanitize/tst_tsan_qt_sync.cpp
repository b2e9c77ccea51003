// The ThreadSanitizer build loads tsan-qt-sync.cpp into every test: values
// handed from one thread to another through Qt (a queued call, a signal, a
// thread pool job) must not be reported as races, and a value a thread
// still changes after handing it over must be. Each case runs in a child
// process of this program, under the same sanitizer settings as the tests.

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <thread>

namespace {

class Emitter : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void done();
};

// One hand-over between threads, then the program ends: 0 when the
// receiving side saw the value.
int runChild(const QByteArray &mode, int argc, char **argv) {
    std::unique_ptr<QCoreApplication> app;
    if (mode == "widgets")
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);
    // Plain memory, no atomics: only the hand-over orders it.
    auto value = std::make_unique<int>(0);
    int result = 1;
    QObject receiver;
    Emitter emitter;
    auto check = [&] {
        result = *value >= 42 ? 0 : 2;
        app->quit();
    };
    std::thread worker;
    if (mode == "pool") {
        // A pool thread that already runs, waiting for work.
        QThreadPool::globalInstance()->start([] {});
        QThreadPool::globalInstance()->waitForDone();
        *value = 42;
        QThreadPool::globalInstance()->start([&] {
            const int seen = *value;
            QMetaObject::invokeMethod(
                &receiver,
                [&, seen] {
                    result = seen == 42 ? 0 : 2;
                    app->quit();
                },
                Qt::QueuedConnection);
        });
    } else if (mode == "signal") {
        QObject::connect(&emitter, &Emitter::done, &receiver, check, Qt::QueuedConnection);
        worker = std::thread([&] {
            *value = 42;
            Q_EMIT emitter.done();
        });
    } else {
        worker = std::thread([&] {
            *value = 42;
            QMetaObject::invokeMethod(&receiver, check, Qt::QueuedConnection);
            // Changed after the hand-over: unordered with the receiver's read.
            if (mode == "race") *value = 43;
        });
    }
    app->exec();
    if (worker.joinable()) worker.join();
    QThreadPool::globalInstance()->waitForDone();
    return result;
}

}  // namespace

class TestTsanQtSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handOvers_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("race");
        QTest::newRow("queued call, no widgets") << QByteArray("gui") << false;
        QTest::newRow("queued call, widgets") << QByteArray("widgets") << false;
        QTest::newRow("signal from a worker") << QByteArray("signal") << false;
        QTest::newRow("thread pool job and back") << QByteArray("pool") << false;
        QTest::newRow("changed after the hand-over") << QByteArray("race") << true;
    }

    void handOvers() {
        QFETCH(QByteArray, mode);
        QFETCH(bool, race);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(mode)});
        QVERIFY(child.waitForFinished(100000));
        const QByteArray output = child.readAll();
        QVERIFY2(output.contains("WARNING: ThreadSanitizer: data race") == race, output.constData());
        // The sanitizer's status after a report (TSAN_OPTIONS exitcode).
        QCOMPARE(child.exitCode(), race ? 66 : 0);
    }
};

int main(int argc, char **argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) return runChild(argv[2], 1, argv);
    QCoreApplication app(argc, argv);
    TestTsanQtSync test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tsan_qt_sync.moc"
