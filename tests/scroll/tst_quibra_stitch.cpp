// The quibra-stitch tool on inputs it cannot use: it must refuse them with an
// exit status and a message, never crash or allocate what a file claims.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

QImage noise(int w, int h, unsigned seed) {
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

Run runTool(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(QUIBRA_STITCH_BIN), args);
    Run r;
    if (!p.waitForFinished(60000)) {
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
        QVERIFY(noise(200, 300, 1).save(path("a.png")));
        QVERIFY(noise(200, 300, 2).save(path("b.png")));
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
    }

    void refusesUnusableInput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString out = path("out.png");
        QTest::newRow("unreadable frame")
            << QStringList{path("a.png"), path("junk.png"), "-o", out} << 2 << QStringLiteral("cannot read");
        // The budget leaves no frame: nothing to stitch, in either mode.
        QTest::newRow("no frame fits, manual")
            << QStringList{path("a.png"), path("b.png"), "-o", out, "--max-frame-bytes", "1000"} << 1
            << QStringLiteral("no frame fits");
        QTest::newRow("no frame fits, auto")
            << QStringList{path("a.png"), path("b.png"),       "-o",  out, "--mode", "auto", "--commanded",
                           "100",         "--max-frame-bytes", "1000"}
            << 1 << QStringLiteral("no frame fits");
        // Refused from its header, before its pixels are allocated.
        QTest::newRow("header claims more than the budget")
            << QStringList{path("claims-huge.png"), path("a.png"), "-o", out, "--max-frame-bytes", "1000000"} << 1
            << QStringLiteral("no frame fits");
    }
    void refusesUnusableInput() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = runTool(args);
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
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestQuibraStitch)
#include "tst_quibra_stitch.moc"
