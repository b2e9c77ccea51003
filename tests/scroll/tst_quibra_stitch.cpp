// The quibra-stitch tool on inputs it cannot use: it must refuse them with an
// exit status and a message, never crash, hang, allocate what a file claims or
// write an image that leaves part of the page out.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QImage stitchNoise(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb(rng() % 200, rng() % 200, rng() % 200);
    }
    return img;
}

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

Run runTool(const QStringList &args, int timeoutMs = 60000) {
    QProcess p;
    p.start(QStringLiteral(QUIBRA_STITCH_BIN), args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

class TestQuibraStitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(stitchNoise(200, 300, 1).save(path("a.png")));
        QVERIFY(stitchNoise(200, 300, 2).save(path("b.png")));
        QFile junk(path("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture at all");
        junk.close();
        // A PNG whose header declares 4000 × 4000 pixels and which ends a few
        // bytes into its pixel data: its size is known without decoding.
        QByteArray png;
        {
            QFile f(path("big-source.png"));
            QImage blank(4000, 4000, QImage::Format_Grayscale8);
            blank.fill(0);
            QVERIFY(blank.save(&f, "PNG"));
        }
        QFile full(path("big-source.png"));
        QVERIFY(full.open(QIODevice::ReadOnly));
        png = full.read(200);
        QFile header(path("claims-huge.png"));
        QVERIFY(header.open(QIODevice::WriteOnly));
        header.write(png);
        header.close();
        // Frames that are not the first frame's width.
        QVERIFY(stitchNoise(1, 300, 3).save(path("one-px.png")));
        QVERIFY(stitchNoise(150, 300, 4).save(path("narrow.png")));
        // 200 × 300 at 16 bits a channel: 8 bytes a pixel decoded, 4 once
        // converted for the analysis.
        QVERIFY(stitchNoise(200, 300, 5).convertToFormat(QImage::Format_RGBA64).save(path("deep.png")));
        QCOMPARE(QImage(path("deep.png")).format(), QImage::Format_RGBA64);
        // Not regular files: a FIFO no one writes to, and a device.
        QCOMPARE(::mkfifo(QFile::encodeName(path("fifo.png")).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path("zero.png")));
    }

    void refusesUnusableInput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString out = path("out.png");
        QTest::newRow("unreadable frame")
            << QStringList{path("a.png"), path("junk.png"), "-o", out} << 2 << QStringLiteral("cannot read");
        // A frame that does not fit the budget fails the run, whichever frame
        // it is: stitching the others would leave part of the page out.
        QTest::newRow("first frame over the budget, manual")
            << QStringList{path("a.png"), path("b.png"), "-o", out, "--max-frame-bytes", "1000"} << 1
            << QStringLiteral("frame budget");
        QTest::newRow("first frame over the budget, auto")
            << QStringList{path("a.png"), path("b.png"),       "-o",  out, "--mode", "auto", "--commanded",
                           "100",         "--max-frame-bytes", "1000"}
            << 1 << QStringLiteral("frame budget");
        QTest::newRow("second frame over the budget")
            << QStringList{path("a.png"), path("b.png"), "-o", out, "--max-frame-bytes", "300000"} << 1
            << QStringLiteral("b.png");
        // Refused from its header, before its pixels are allocated.
        QTest::newRow("header claims more than the budget")
            << QStringList{path("claims-huge.png"), path("a.png"), "-o", out, "--max-frame-bytes", "1000000"} << 1
            << QStringLiteral("frame budget");
        // Counted in decoded bytes: 480 000 for the 16-bit pixels plus
        // 240 000 for the converted copy, where 4 bytes a pixel would claim
        // 240 000 and fit.
        QTest::newRow("16-bit frame counted at its decoded size")
            << QStringList{path("deep.png"), "-o", out, "--max-frame-bytes", "500000"} << 1
            << QStringLiteral("720000 bytes");
        QTest::newRow("frame 1 px wide") << QStringList{path("a.png"), path("one-px.png"), "-o", out} << 2
                                         << QStringLiteral("same width");
        QTest::newRow("narrower frame") << QStringList{path("a.png"), path("narrow.png"), path("b.png"), "-o", out} << 2
                                        << QStringLiteral("same width");
        QTest::newRow("FIFO") << QStringList{path("a.png"), path("fifo.png"), "-o", out} << 2
                              << QStringLiteral("not a regular file");
        QTest::newRow("device") << QStringList{path("zero.png"), "-o", out} << 2
                                << QStringLiteral("not a regular file");
    }
    void refusesUnusableInput() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Well within the time a hung read would take.
        const Run r = runTool(args, 20000);
        QVERIFY2(!r.crashed, qPrintable(r.err));
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(path("out.png")));
    }

    void writesTheImageOfOneFrame() {
        const Run r = runTool({path("a.png"), "-o", path("ok.png")});
        QVERIFY2(!r.crashed, qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QImage(path("ok.png")).size(), QSize(200, 300));
        // The 16-bit frame fits a budget that counts what it decodes to.
        const Run deep = runTool({path("deep.png"), "-o", path("deep-out.png"), "--max-frame-bytes", "720000"});
        QCOMPARE(deep.exitCode, 0);
        QCOMPARE(QImage(path("deep-out.png")).size(), QSize(200, 300));
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestQuibraStitch)
#include "tst_quibra_stitch.moc"
