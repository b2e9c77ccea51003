#include "QuickAccessFakes.h"
#include "capture/OverlayActionButton.h"
#include "capture/QuickAccessOverlayView.h"
#include "core/AppEvents.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>

namespace {

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The card over a busy backdrop, as a user would see it, saved for review.
void saveScreenshot(QWidget &card, const QString &name) {
    // Leaves a margin of 20 pixels on each side: a 382x126 card gives a 422x166 picture. A new
    // QImage holds undefined pixels, so the backdrop has to cover it all before the card is drawn.
    QImage shot(card.size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shot);
    QLinearGradient backdrop(0, 0, shot.width(), shot.height());
    backdrop.setColorAt(0, QColor(90, 140, 220));
    backdrop.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(shot.rect(), backdrop);
    // DrawChildren without DrawWindowBackground leaves out the widget's own background fill, so
    // the gradient shows wherever the card paints nothing.
    card.render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
    painter.end();
    QDir().mkpath(QUIBRA_SCREENS_DIR);
    shot.save(QStringLiteral(QUIBRA_SCREENS_DIR "/") + name);
}

}  // namespace

class TestQuickAccessCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheItemAndItsButtons() {
        QuickAccessFixture f;
        AppEvents events;
        // The empty last argument is the annotate callback, which this test never triggers.
        QuickAccessOverlayView card(*f.manager, f.settings(), events, {});
        card.show();
        QCOMPARE(card.size(), QSize(382, 126));
        QVERIFY(!card.button("Copy")->isVisible());  // nothing without an item

        // A very wide capture fills the square thumbnail, cut, never letterboxed.
        f.manager->setCurrentItem(
            QuickAccessItem{QUuid::createUuid(), filled(1600, 90, Qt::darkCyan), false, f.clock, std::nullopt});
        QCOMPARE(card.size(), QSize(382, 126));
        QCOMPARE(card.titleText(), QStringLiteral("Snip Ready"));
        // Scaled on a worker, never in the caller's turn: it comes a moment
        // later, with the event loop.
        QVERIFY(card.thumbnail().isNull());
        QTRY_VERIFY(!card.thumbnail().isNull());
        const QImage thumb = card.thumbnail().toImage();
        // The side is 96 in logical pixels, so at a device pixel ratio of 2 the image must be
        // 192x192.
        QCOMPARE(thumb.size(), QSize(96, 96) * card.devicePixelRatioF());
        // Opposite corners tell filling from fitting: fitted whole, 1600x90 would be 96 wide but
        // only about 5 high, and both corners would lie outside the picture.
        for (const QPoint corner : {QPoint(0, 0), QPoint(thumb.width() - 1, thumb.height() - 1)}) {
            QCOMPARE(thumb.pixelColor(corner), QColor(Qt::darkCyan));
        }

        // Signed out: the fourth button signs in.
        for (const char *title : {"Copy", "Save", "Annotate", "Sign in", "Close"}) {
            QVERIFY2(card.button(title)->isVisible(), title);
        }
        QVERIFY(!card.button("Upload")->isVisible());
        saveScreenshot(card, QStringLiteral("quick-access-card-signed-out.png"));

        // A key set: Upload takes its place at once.
        f.settings().setLicenseKey(QStringLiteral("key"));
        // Checked without turning the event loop, so the card has to react within the settings
        // call itself.
        QVERIFY(card.button("Upload")->isVisible());
        QVERIFY(!card.button("Sign in")->isVisible());
        // A hidden widget keeps its geometry, so the two positions can still be compared.
        QCOMPARE(card.button("Upload")->pos(), card.button("Sign in")->pos());
        f.manager->setCurrentItem(
            QuickAccessItem{QUuid::createUuid(), filled(300, 900, QColor(200, 80, 60)), true, f.clock, std::nullopt});
        QCOMPARE(card.titleText(), QStringLiteral("Scroll Snip Ready"));
        QTRY_VERIFY(!card.thumbnail().isNull());
        saveScreenshot(card, QStringLiteral("quick-access-card-signed-in.png"));
    }

    // Upload turns busy and ignores clicks until its upload ends.
    void uploadButtonIsBusyWhileUploading() {
        QuickAccessFixture f;
        AppEvents events;
        f.settings().setLicenseKey(QStringLiteral("key"));
        QuickAccessOverlayView card(*f.manager, f.settings(), events, {});
        card.show();
        f.manager->setCurrentItem(QuickAccessItem{QUuid::createUuid(), filled(40, 30, Qt::red), false, f.clock, {}});
        auto *upload = qobject_cast<OverlayActionButton *>(card.button("Upload"));
        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(upload->isLoading());
        QVERIFY(!upload->isEnabled());
        // This click lands on a disabled button, so the request count must stay at one.
        QTest::mouseClick(upload, Qt::LeftButton);
        QCOMPARE(f.uploader.requests.size(), size_t(1));
        saveScreenshot(card, QStringLiteral("quick-access-card-uploading.png"));
        // Answers the first and only request. The loading state is awaited, as the card may hear
        // of the result only through the event loop.
        f.uploader.answer(0, FakeUploader::failure());
        QTRY_VERIFY(!upload->isLoading());
        QVERIFY(upload->isEnabled());
        QVERIFY(f.manager->currentItem());  // a failed upload leaves the card
    }

    // Every other button ends with the card gone.
    void buttonsAct_data() {
        // Upload has no row here because it keeps the card while it runs.
        QTest::addColumn<QString>("button");
        QTest::newRow("copy") << "Copy";
        QTest::newRow("save") << "Save";
        QTest::newRow("annotate") << "Annotate";
        QTest::newRow("sign in") << "Sign in";
        QTest::newRow("close") << "Close";
    }
    void buttonsAct() {
        QFETCH(QString, button);
        QuickAccessFixture f;
        AppEvents events;
        QSignalSpy settings(&events, &AppEvents::openSettingsWindow);
        QList<std::pair<QSize, bool>> annotated;
        QuickAccessOverlayView card(*f.manager, f.settings(), events, [&](const QImage &image, bool scroll) {
            // A failing QVERIFY returns from the lambda only, before the append, so the count of
            // annotated images further down would fail as well.
            QVERIFY(f.manager->currentItem());  // before the card goes
            annotated.append({image.size(), scroll});
        });
        card.show();
        // Unequal sides and a true scroll flag make swapped dimensions or a dropped flag show up
        // in the annotate row.
        f.manager->setCurrentItem(QuickAccessItem{QUuid::createUuid(), filled(40, 30, Qt::red), true, f.clock, {}});
        QTest::mouseClick(card.button(button), Qt::LeftButton);
        // The item must be gone as soon as the click returns, before any pending work is given
        // time to finish.
        QVERIFY(!f.manager->currentItem());
        QVERIFY(!card.button("Copy")->isVisible());
        f.settle();
        // Each row expects one effect or none from every action: "save" wants one proposed name
        // and zero clipboard writes, annotations and settings requests. A button that also set off
        // another's action would fail.
        QCOMPARE(f.clipboard.writes.size(), button == "Copy" ? 1 : 0);
        QCOMPARE(f.proposedNames.size(), button == "Save" ? 1 : 0);
        QCOMPARE(annotated.size(), button == "Annotate" ? 1 : 0);
        if (button == "Annotate") QCOMPARE(annotated.front(), std::make_pair(QSize(40, 30), true));
        QCOMPARE(settings.size(), button == "Sign in" ? 1 : 0);
        if (button == "Sign in") QCOMPARE(settings.front().front().toString(), QStringLiteral("account"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestQuickAccessCard)
#include "tst_quick_access_card.moc"
