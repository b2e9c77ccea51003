// Titles of snips taken on a real screen, read by the real text recognition:
// the words of a notice of ours that the desktop shows at the time name
// nothing (we know what we sent), and a window title known at the snip is
// kept over a read of it cut off by a tab.
#include "capture/vault/VaultTestSupport.h"
#include "core/FakeNotificationServer.h"
#include "core/NotificationManager.h"
#include "core/OwnNoticeTexts.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

// A window that draws lines of text, each at its own size, top first.
class TextWindow : public QWidget {
public:
    struct Line {
        QString text;
        int pixelSize;
        bool bold;
    };
    TextWindow(QList<Line> lines, QColor background) : m_lines(std::move(lines)), m_background(background) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        painter.setPen(m_background.lightness() > 128 ? Qt::black : Qt::white);
        int y = 16;
        for (const Line &line : m_lines) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(line.pixelSize);
            font.setBold(line.bold);
            painter.setFont(font);
            const int height = QFontMetrics(font).height();
            painter.drawText(QRect(16, y, width() - 32, height), Qt::AlignLeft | Qt::AlignVCenter, line.text);
            y += height + 12;
        }
    }

private:
    QList<Line> m_lines;
    QColor m_background;
};

// The whole screen once `windows` show as the window manager placed them.
QImage screenWith(const QList<QWidget *> &windows) {
    for (QWidget *w : windows) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) qWarning("window not exposed");
    }
    QCoreApplication::processEvents();
    QTest::qWait(300);  // the window manager's frame and our first paint
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The title the vault gives `screen` once text recognition has read it.
QString titleOf(const QImage &screen, const std::optional<QString> &sourceTitle) {
    VaultFixture vault;
    vault.settings->setTextRecognition(true);
    CaptureHistoryManager &history = vault.open();
    const std::optional<CaptureHistoryRecord> record = history.recordScreenshot(screen, false, sourceTitle);
    if (!record) return QStringLiteral("(not recorded)");
    if (!QTest::qWaitFor(
            [&] {
                const auto now = history.record(record->id);
                return now && now->ocrText.has_value();
            },
            90000))
        return QStringLiteral("(not recognised)");
    const auto recognised = history.record(record->id);
    return recognised ? recognised->title : QStringLiteral("(record gone)");
}

}  // namespace

class TestCaptureTitlesX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the test session's X server");
    }

    void ourNoticeOnScreenDoesNotNameASnip() {
        OwnNoticeTexts::forgetAll();
        FakeNotificationServer server;
        QVERIFY(server.start());
        NotificationManager notifications(std::make_unique<FreedesktopNotificationBackend>());
        notifications.send(QStringLiteral("Recording Saved"),
                           QStringLiteral("1080p \u00B7 0m 7s \u00B7 Saved to snip-20261216-141503.mp4"), false, false);
        QTRY_COMPARE(server.notices.size(), 1);

        // The desktop draws the notice in the top right corner, large and
        // high on the screen: the best-placed text in the picture.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        TextWindow notice({{server.notices[0].summary + QLatin1Char(' ') + server.notices[0].body, 30, true}},
                          QColor(40, 40, 44));
        notice.setGeometry(screen.right() - 1100, 20, 1080, 70);
        TextWindow page(
            {{QStringLiteral("Planting a Winter Herb Garden"), 26, true},
             {QStringLiteral("Sage, thyme and rosemary stay green through frost when sheltered."), 16, false}},
            Qt::white);
        page.setGeometry(120, 260, 1200, 400);
        const QImage shot = screenWith({&page, &notice});
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        shot.save(QStringLiteral(QUIBRA_SCREENS_DIR "/snip-with-our-notice.png"));
        const QString title = titleOf(shot, std::nullopt);
        QVERIFY2(title.contains(QStringLiteral("Winter Herb Garden")), qPrintable(title));

        // Someone else's notice with the same place and size is content.
        OwnNoticeTexts::forgetAll();
        const QString without = titleOf(shot, std::nullopt);
        QVERIFY2(without.contains(QStringLiteral("Recording Saved")), qPrintable(without));
    }

    void windowTitleBeatsItsClippedTab() {
        OwnNoticeTexts::forgetAll();
        // A browser's tab strip, its label cut where the tab ends, over a page.
        TextWindow tabs({{QStringLiteral("Users and Groups in the D"), 30, true}}, QColor(222, 225, 230));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        tabs.setGeometry(screen.left() + 10, screen.top() + 10, 600, 64);
        TextWindow page({{QStringLiteral("1. Introduction"), 18, true},
                         {QStringLiteral("The Debian base system creates some accounts for packages."), 15, false}},
                        Qt::white);
        page.setGeometry(screen.left() + 10, screen.top() + 120, 1100, 300);
        const QImage shot = screenWith({&tabs, &page});
        const QString whole = QStringLiteral("Users and Groups in the Debian System - Chromium");
        QCOMPARE(titleOf(shot, whole), whole);
        // Without a window title, the read is what there is.
        QVERIFY(titleOf(shot, std::nullopt).startsWith(QStringLiteral("Users and Groups")));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCaptureTitlesX11)
#include "tst_capture_titles_x11.moc"
