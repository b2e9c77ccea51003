#include "ShellFakes.h"
#include "app/FloatingCards.h"
#include "app/PlaceholderWindowContents.h"
#include "core/SettingsModel.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The cards on a real X server with a window manager.
class TestCardsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardFloatsOnEveryDesktopWithoutFocus();
};

static QString xprop(WId window, const char *property) {
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestCardsX11::cardFloatsOnEveryDesktopWithoutFocus() {
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    PlaceholderWindowContents contents;
    FloatingCards cards(settings, uploads, quickAccess, contents);

    QWidget other;
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    quickAccess.set(QImage());
    cards.syncQuickAccessWindow();
    QWidget *card = cards.quickAccessWindow();
    QVERIFY(QTest::qWaitForWindowExposed(card));
    QTest::qWait(200);
    QCOMPARE(QApplication::activeWindow(), &other);

    // Every desktop, as the window manager records it (this one supports the
    // all-desktops value and not the sticky state, which is only asked for).
    QTRY_VERIFY(xprop(card->winId(), "_NET_WM_DESKTOP").contains(QStringLiteral("4294967295")));
    const QString state = xprop(card->winId(), "_NET_WM_STATE");
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state));

    // The card sits in the chosen corner of the screen under the pointer.
    const QRect area = QGuiApplication::screenAt(QCursor::pos())
                           ? QGuiApplication::screenAt(QCursor::pos())->availableGeometry()
                           : QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(card->frameGeometry().bottomRight(), area.bottomRight() - QPoint(22, 22));
}

QTEST_MAIN(TestCardsX11)
#include "tst_cards_x11.moc"
