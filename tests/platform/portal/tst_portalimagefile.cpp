/*
 * Writes small picture files and calls PortalImageFile::take on them, then paints two-coloured
 * desktops and passes them to PortalScreenshot::cropToArea. Both table-driven tests get their
 * cases from the matching _data method, whose column names must equal the QFETCH names and types.
 * The file cases use real folders that disappear with the test, so no portal is involved. The crop
 * cases need no files at all.
 */
#include "platform/portal/PortalImageFile.h"
#include "platform/portal/PortalScreenshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The portal's picture file: read once, removed only where it is a
// temporary file, never through a link; and the cut of an area out of the
// desktop's picture.
class TestPortalImageFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileIsReadAndRemovedOnlyInTemporaryFolders_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("removed");
        QTest::newRow("temporary file") << "temporary" << true << true;
        QTest::newRow("saved in the user's pictures") << "kept" << true << false;
        // The link itself lies in the temporary folder, so being there is not enough: it is
        // neither followed nor deleted.
        QTest::newRow("link to a picture") << "link" << false << false;
        // Removal does not depend on decoding: an unreadable file in the temporary folder is
        // deleted as well.
        QTest::newRow("not an image") << "text" << false << true;
        QTest::newRow("missing") << "missing" << false << false;
    }
    void fileIsReadAndRemovedOnlyInTemporaryFolders() {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QFETCH(bool, removed);
        QTemporaryDir temporary;
        QTemporaryDir pictures;
        QImage picture(8, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QString path = temporary.filePath(QStringLiteral("out.png"));
        if (kind == QLatin1String("kept")) path = pictures.filePath(QStringLiteral("Screenshot.png"));
        if (kind == QLatin1String("link")) {
            const QString target = pictures.filePath(QStringLiteral("target.png"));
            QVERIFY(picture.save(target));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(picture.save(path));
        }

        // The list names the folders where deletion is allowed. The "kept" file lies in the other
        // folder, which is not listed, so it is read but must survive.
        const auto result = PortalImageFile::take(QUrl::fromLocalFile(path), {temporary.path()});
        QCOMPARE(!result.image.isNull(), read);
        if (read)
            QCOMPARE(result.image.convertToFormat(QImage::Format_RGB32), picture);
        else
            QVERIFY(!result.cause.isEmpty());
        QCOMPARE(result.removed, removed);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // notice a link that stayed behind after its target was lost.
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed && kind != QLatin1String("missing"));
        if (kind == QLatin1String("link")) QVERIFY(QFile::exists(pictures.filePath(QStringLiteral("target.png"))));
    }

    void remoteAddressesAreNotFetched() {
        const auto result = PortalImageFile::take(QUrl(QStringLiteral("https://example.invalid/out.png")), {});
        QVERIFY(result.image.isNull());
        QVERIFY(!result.cause.isEmpty());
    }

    void areaIsCutFromTheDesktopPicture_data() {
        QTest::addColumn<QSize>("pictureSize");  // the compositor's picture of the desktop
        QTest::addColumn<QRect>("bounds");       // the desktop in X pixels
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");  // in X pixels, relative to bounds; empty: null
        QTest::newRow("inside") << QSize(300, 100) << QRect(0, 0, 300, 100) << QRect(10, 20, 30, 40)
                                << QRect(10, 20, 30, 40);
        // The area would end at 330 by 140, past the 300 by 100 desktop, which leaves 300 - 280 =
        // 20 columns and 100 - 90 = 10 rows.
        QTest::newRow("clipped at the edge")
            << QSize(300, 100) << QRect(0, 0, 300, 100) << QRect(280, 90, 50, 50) << QRect(280, 90, 20, 10);
        QTest::newRow("desktop left of zero")
            << QSize(300, 100) << QRect(-100, 0, 300, 100) << QRect(-100, 0, 100, 100) << QRect(0, 0, 100, 100);
        // The picture has two pixels per X pixel, so the area covers picture columns 300 to 599,
        // yet the cut must come back 150 wide.
        QTest::newRow("scaled compositor")
            << QSize(600, 200) << QRect(0, 0, 300, 100) << QRect(150, 0, 150, 100) << QRect(150, 0, 150, 100);
        QTest::newRow("outside") << QSize(300, 100) << QRect(0, 0, 300, 100) << QRect(400, 0, 10, 10) << QRect();
    }
    void areaIsCutFromTheDesktopPicture() {
        QFETCH(QSize, pictureSize);
        QFETCH(QRect, bounds);
        QFETCH(QRect, area);
        QFETCH(QRect, expected);
        // Left half blue, right half red, at the picture's own scale.
        QImage desktop(pictureSize, QImage::Format_ARGB32);
        desktop.fill(Qt::blue);
        for (int y = 0; y < pictureSize.height(); ++y)
            for (int x = pictureSize.width() / 2; x < pictureSize.width(); ++x) desktop.setPixel(x, y, qRgb(255, 0, 0));

        const QImage cut = PortalScreenshot::cropToArea(desktop, bounds, area);
        if (expected.isEmpty()) {
            QVERIFY(cut.isNull());
            return;
        }
        QCOMPARE(cut.size(), expected.size());
        QCOMPARE(cut.format(), QImage::Format_RGB32);
        QCOMPARE(cut.devicePixelRatio(), 1.0);
        // The colour boundary in X pixels relative to bounds, 150 in each row. No expected area
        // straddles it, so both corners share one colour even after scaling: "inside" spans
        // columns 10 to 39 and is blue, "clipped at the edge" starts at 280 and is red.
        const int half = bounds.width() / 2;
        for (const QPoint at : {QPoint(0, 0), QPoint(expected.width() - 1, expected.height() - 1)}) {
            const bool right = expected.x() + at.x() >= half;
            QCOMPARE(QColor(cut.pixel(at)), right ? QColor(Qt::red) : QColor(Qt::blue));
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalImageFile)
#include "tst_portalimagefile.moc"
