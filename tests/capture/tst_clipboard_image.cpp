/*
 * Checks how an image is taken from the clipboard, first from hand-made clipboard data and then
 * through the screenshot service. The table test builds data from a list of words and tells by the
 * colour of the result which content was chosen, so each kind of content has a colour of its own.
 * It also offers files that must not be opened or read, under a time limit. The service test
 * occupies every worker thread to show that decoding waits for one while the event loop goes on.
 */
#include "capture/ClipboardImage.h"
#include "capture/ScreenshotManager.h"
#include "CaptureFakes.h"
#include "support/WorkerPool.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One colour throughout, so a single pixel is enough to recognize the image later.
QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Stops the whole run: with no encoder for the format, the test data would be empty and the
    // failure would look like one of the reader.
    if (!image.save(&buffer, format)) qFatal("cannot encode %s", format);
    return bytes;
}

}  // namespace

class TestClipboardImage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // What each clipboard gives, by the colour of the image found (none:
    // no image).
    void readsInOrder_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PNG and TIFF: the PNG") << "png tiff"
                                               << "#ff0000";
        QTest::newRow("TIFF only") << "tiff"
                                   << "#00ff00";
        QTest::newRow("broken PNG, then TIFF") << "broken-png tiff"
                                               << "#00ff00";
        QTest::newRow("copied image file") << "file"
                                           << "#0000ff";
        // The good file after the broken one must not be used, so the result is none and not blue.
        QTest::newRow("two files: only the first is tried") << "broken-file file"
                                                            << "none";
        // Unlike a broken image, a file whose name is not that of an image does not use up the one
        // try.
        QTest::newRow("file without an image name is skipped") << "text-file file"
                                                               << "#0000ff";
        // Opening a FIFO for reading blocks until some process opens it for writing, and here none
        // does.
        QTest::newRow("FIFO named like an image: not opened") << "fifo"
                                                              << "none";
        // The link leads to /dev/zero, which never ends, so reading to the end would not finish.
        QTest::newRow("device named like an image: not read") << "device"
                                                              << "none";
        QTest::newRow("remote URL") << "remote"
                                    << "none";
        QTest::newRow("text only") << "text"
                                   << "none";
        QTest::newRow("other image format") << "bmp"
                                            << "#ffff00";
    }
    void readsInOrder() {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QMimeData data;
        QList<QUrl> urls;
        const QString dir = m_dir.path();
        // The order of the words is the order of the URLs, which the rows with two files depend
        // on.
        for (const QString &part : content.split(' ')) {
            if (part == "png") data.setData("image/png", encoded(solid(4, 3, Qt::red), "png"));
            // A correct 8-byte PNG signature followed by 6 bytes of junk: it looks like a PNG but
            // can't be decoded, so the reader has to go on to the TIFF.
            if (part == "broken-png") data.setData("image/png", QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
            if (part == "tiff") data.setData("image/tiff", encoded(solid(5, 4, Qt::green), "tiff"));
            if (part == "file") {
                solid(6, 5, Qt::blue).save(dir + "/copied.png");
                urls << QUrl::fromLocalFile(dir + "/copied.png");
            }
            if (part == "broken-file") {
                // The file is closed at the end of this block, so its text is on disk before the
                // clipboard data is read.
                QFile f(dir + "/broken.jpg");
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("not a jpeg");
                urls << QUrl::fromLocalFile(dir + "/broken.jpg");
            }
            if (part == "text-file") {
                QFile f(dir + "/notes.txt");
                QVERIFY(f.open(QIODevice::WriteOnly));
                urls << QUrl::fromLocalFile(dir + "/notes.txt");
            }
            if (part == "fifo") {
                const QString path = dir + "/pipe.png";
                ::unlink(QFile::encodeName(path).constData());
                // mkfifo() fails if the path exists, hence the unlink before it.
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                urls << QUrl::fromLocalFile(path);
            }
            if (part == "device") {
                const QString path = dir + "/zero.png";
                QFile::remove(path);
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
                urls << QUrl::fromLocalFile(path);
            }
            if (part == "remote") urls << QUrl(QStringLiteral("https://example.test/cat.png"));
            if (part == "text") data.setText(QStringLiteral("just words"));
            // Set as an image object instead of encoded bytes, so neither the PNG nor the TIFF
            // entry is there to be found.
            if (part == "bmp") data.setImageData(solid(3, 3, Qt::yellow));
        }
        if (!urls.isEmpty()) data.setUrls(urls);

        // Started after the data is built, so that only the reading is timed.
        QElapsedTimer timer;
        timer.start();
        const std::optional<QImage> image = ClipboardImage::fromMimeData(data);
        QVERIFY2(timer.elapsed() < 2000, "reading the clipboard must never block");
        if (expected == "none") {
            QVERIFY(!image);
            return;
        }
        QVERIFY(image);
        QCOMPARE(image->pixelColor(0, 0), QColor(expected));
    }

    // The service reads the application's clipboard and leaves it as it was.
    // It decodes on a worker: with every worker held, the main thread runs
    // on and nothing is decoded until one is free.
    void serviceReadsTheClipboard() {
        FakeGrabber grabber;
        FakeWindows windows;
        ScreenshotManager screenshots(grabber, windows);
        QClipboard *clipboard = QGuiApplication::clipboard();
        // The outer optional says whether an answer has come, the inner one whether it holds an
        // image. "Answered, but no image" is thus different from "not answered yet".
        std::optional<std::optional<QImage>> got;
        const auto read = [&] {
            // Clears the previous answer, which would otherwise end the next wait at once.
            got.reset();
            screenshots.imageFromClipboard([&](std::optional<QImage> image) { got = std::move(image); });
        };
        clipboard->setText(QStringLiteral("words"));
        read();
        QTRY_VERIFY(got);
        QVERIFY(!*got);

        // Not deleted here: the clipboard takes ownership in setMimeData().
        auto *data = new QMimeData;
        data->setData("image/png", encoded(solid(7, 2, Qt::red), "png"));
        clipboard->setMimeData(data);
        QThreadPool *workers = WorkerPool::instance();
        std::mutex hold;
        // Locked before the jobs start, so that each of them stops at the mutex.
        std::unique_lock held(hold);
        std::atomic<int> waiting = 0;
        const int threads = workers->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            workers->start([&] {
                ++waiting;
                std::lock_guard wait(hold);
            });
        }
        // Only when as many jobs wait as the pool has threads is no worker left that could take
        // the decoding.
        QTRY_COMPARE(waiting.load(), threads);
        read();
        bool looped = false;
        // Fires only if the event loop runs, so it shows that the main thread isn't blocked, and
        // it gives a wrong decode there 100 ms to show up.
        QTimer::singleShot(100, this, [&] { looped = true; });
        QTRY_VERIFY(looped);
        QVERIFY2(!got, "decoded on the main thread");
        // Lets the held jobs finish, which frees the workers for the decoding.
        held.unlock();
        QTRY_VERIFY(got);
        QVERIFY(*got);
        QCOMPARE((*got)->size(), QSize(7, 2));
        QCOMPARE((*got)->pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(clipboard->mimeData()->hasFormat("image/png"));
        // The jobs use the mutex and the counter by reference, so they must have ended before
        // these go out of scope.
        workers->waitForDone();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestClipboardImage)
#include "tst_clipboard_image.moc"
