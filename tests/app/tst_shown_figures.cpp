// One capture, one figure wherever it shows. Sizes: the card, the vault and
// the editor all give an image's size in points (the desktop's
// device-independent pixels), so at scale 2 a full snip of a 1920 x 1080
// desktop reads 1920 x 1080 in each, not 3840 x 2160 in one of them.
// Lengths: a recording's file is read back, and its notice, vault record,
// vault chip and players all say the nearest whole second of it.
#include "capture/QuickAccessItem.h"
#include "recording/session/RecoveredTake.h"
#include "recording/session/TakeHandoff.h"
#include "recording/trim/TrimUI.h"
#include "support/DurationText.h"
#include "testing/FfmpegFixtures.h"
#include "capture/vault/VaultTestSupport.h"
#include "editor/window/EditorLayout.h"
#include "vault-window/VaultDetailDescription.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "1920 × 1080" and "1920 x 1080" alike.
QSize numbersIn(const QString &text) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) [x×] (\\d+)")).match(text);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

}  // namespace

class TestShownFigures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPlaceSaysTheSameSize_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("points");
        QTest::newRow("scale 1") << QSize(1920, 1080) << 1.0 << QSize(1920, 1080);
        QTest::newRow("scale 2") << QSize(3840, 2160) << 2.0 << QSize(1920, 1080);
        QTest::newRow("scale 1.5") << QSize(2880, 1620) << 1.5 << QSize(1920, 1080);
        QTest::newRow("odd area at scale 2") << QSize(881, 439) << 2.0 << QSize(440, 219);
    }
    void everyPlaceSaysTheSameSize() {
        QFETCH(QSize, pixels);
        QFETCH(double, scale);
        QFETCH(QSize, points);
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDevicePixelRatio(scale);

        QuickAccessItem card{QUuid::createUuid(), image, false, QDateTime::currentDateTime(), std::nullopt};
        QCOMPARE(numbersIn(card.pixelSizeText()), points);

        QCOMPARE(numbersIn(EditorLayout::imageSizeText(image.size(), image.deviceIndependentSize())), points);

        VaultFixture fixture;
        CaptureHistoryManager &vault = fixture.open();
        const std::optional<CaptureHistoryRecord> record = vault.recordScreenshot(image, false);
        QVERIFY(record);
        VaultDetail::Input input;
        input.record = *record;
        const VaultDetail::Description description = VaultDetail::describeDetail(input);
        QVERIFY(!description.chips.empty());
        QCOMPARE(numbersIn(description.chips.front().text), points);
    }

    void everyPlaceSaysTheSameLength_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("clock");
        QTest::newRow("9.68 s") << 242 << 25 << 10 << "0m 10s"
                                << "0:10";
        QTest::newRow("12.05 s") << 241 << 20 << 12 << "0m 12s"
                                 << "0:12";
        QTest::newRow("59.5 s, halves up") << 595 << 10 << 60 << "1m 0s"
                                           << "1:00";
        QTest::newRow("2.4 s") << 60 << 25 << 2 << "0m 2s"
                               << "0:02";
    }
    void everyPlaceSaysTheSameLength() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        QFETCH(int, frames);
        QFETCH(int, fps);
        QFETCH(int, seconds);
        QFETCH(QString, length);
        QFETCH(QString, clock);
        QTemporaryDir dir;
        const QString file = dir.filePath("take.mp4");
        const double exact = double(frames) / fps;
        QVERIFY(FfmpegFixtures::makeVideo(file, QStringLiteral("testsrc2=size=440x480:rate=%1").arg(fps), exact));

        // The finished take as the recorder hands it on: from its file.
        const PendingRecording take = RecoveredTake::describe(file);
        QCOMPARE(take.duration, seconds);
        QCOMPARE(take.resolution, QStringLiteral("440\u00D7480"));
        QCOMPARE(TakeHandoff::savedBody(take.resolution, take.duration, "take.mp4"),
                 QStringLiteral("440\u00D7480 \u00B7 %1 \u00B7 Saved to take.mp4").arg(length));
        QVERIFY(
            CaptureHistoryRecord::detailText(CaptureHistoryKind::video, 0, 0, take.duration, take.resolution, take.fps)
                .endsWith(length));
        QCOMPARE(VaultDetail::durationText(take.duration), length);
        // The players read the file's own length, to the millisecond.
        QCOMPARE(TrimUI::totalLength(exact), clock);
        QCOMPARE(DurationText::clock(exact), clock);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestShownFigures)
#include "tst_shown_figures.moc"
