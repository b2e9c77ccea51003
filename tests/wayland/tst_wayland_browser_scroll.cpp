#include "BrowserPageWindow.h"
#include "GnomeCastSession.h"
#include "PortalAutoScrollSnip.h"
#include "../scroll/AutoScrollTiming.h"
#include "app/PlatformLoader.h"
#include "core/PermissionProbe.h"
#include "platform/ScrollInput.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollAreaSelector.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollingScreenshotManager.h"
#include "testing/LogCapture.h"
#include "testing/Sanitizers.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kPageTitle = QStringLiteral("Quibra scrolling guide");

// A documentation page some six screens long: headings, prose, code blocks
// and a table, every line its own, in the fonts every test machine has.
QString documentationPage() {
    QString body;
    const QStringList words = QStringLiteral(
                                  "scroll capture frames join where rows agree the page moves by whole wheel "
                                  "clicks and each seam keeps an overlap so nothing is lost between screens")
                                  .split(QLatin1Char(' '));
    for (int section = 1; section <= 8; ++section) {
        body += QStringLiteral("<h2>%1. Section %1</h2>").arg(section);
        for (int p = 0; p < 4; ++p) {
            QString text;
            for (int w = 0; w < 30 + (section * 7 + p * 5) % 23; ++w)
                text += words.at((section * 13 + p * 7 + w * 3) % words.size()) + QLatin1Char(' ');
            body += QStringLiteral("<p>%1.%2 %3</p>").arg(section).arg(p).arg(text);
        }
        body += QStringLiteral("<pre>def step_%1(page):\n    return page.scroll(%2)\n</pre>")
                    .arg(section)
                    .arg(section * 40);
    }
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset='utf-8'><title>%1</title><style>"
               "body{margin:0 32px;max-width:860px;font:16px/1.5 'DejaVu Sans',sans-serif;color:#222}"
               "h2{color:#14324f}pre{background:#f4f4f4;padding:8px;font:14px 'DejaVu Sans Mono'}"
               "</style></head><body><h1>%1</h1>%2<p>End of the guide.</p></body></html>")
        .arg(kPageTitle, body);
}

// The part of the page a user would drag over: a screen of 620 rows of
// the text column, clear of the window's edges and the page's scrollbar.
QRect selectionIn(const QRect &window) {
    return QRect(window.topLeft() + QPoint(16, 100), QSize(880, 620));
}

// A private X server without a window manager, for the same page's
// Scroll Snip under X11 in the same run.
class PrivateXServer {
public:
    PrivateXServer() {
        m_server.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (m_server.waitForReadyRead(20000))
            m_display = QLatin1Char(':') + QString::fromUtf8(m_server.readLine()).trimmed();
    }
    ~PrivateXServer() {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

struct SnipFigures {
    QImage image;
    double scrolling = -1;  // seconds from the first frame to the last
    QString log;
    double perScreen(int selectionHeight) const {
        return image.isNull() ? -1 : scrolling / (double(image.height()) / selectionHeight);
    }
};

// The X11 Scroll Snip as the application takes it (XTEST wheel clicks,
// shared-memory grabs), through the browser benchmark's tool.
SnipFigures x11Snip(const QString &display, const QRect &selection, const QString &folder) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString out = folder + QStringLiteral("/x11.png");
    tool.start(QStringLiteral(QUIBRA_AUTOSNIP),
               {QStringLiteral("--rect"),
                QStringLiteral("%1,%2,%3,%4")
                    .arg(selection.x())
                    .arg(selection.y())
                    .arg(selection.width())
                    .arg(selection.height()),
                QStringLiteral("--out"), out, QStringLiteral("--log-dir"), folder + QStringLiteral("/x11-log")});
    SnipFigures figures;
    if (!tool.waitForFinished(300000) || tool.exitCode() != 0) return figures;
    figures.image = QImage(out).convertToFormat(QImage::Format_RGB32);
    QDirIterator logs(folder + QStringLiteral("/x11-log"), {QStringLiteral("*.log")}, QDir::Files,
                      QDirIterator::Subdirectories);
    QString text;
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    figures.scrolling = autoScrollSeconds(text);
    figures.log = text;
    return figures;
}

QImage plainImage(QImage image) {
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

}  // namespace

// An automatic Scroll Snip of a documentation page in Chromium, an X11
// client under Xwayland, in the headless GNOME session: the wheel goes
// through the portal's remote desktop, the frames through one screen cast.
// The same page is snipped under X11 in the same run; the GNOME snip must
// be the same image, from one cast, stepping several clicks at a time as
// under X11; both times per screen are printed.
class TestWaylandBrowserScroll : public QObject {
    Q_OBJECT
public:
    // Two Scroll Snips of a real page on a loaded machine take longer than
    // Qt Test's default watchdog allows a test function.
    static void initMain() { qputenv("QTEST_FUNCTION_TIMEOUT", "900000"); }

private Q_SLOTS:
    void initTestCase() {
        QUIBRA_REQUIRE_GNOME_CAST_GRANT();
        if (!BrowserPageWindow::installed()) QFAIL("chromium is not installed (scripts/install-deps.sh installs it)");
    }

    void chromiumPageStepsAsUnderX11() {
        QTemporaryDir folder;
        const QString pagePath = folder.filePath(QStringLiteral("guide.html"));
        {
            QFile file(pagePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(documentationPage().toUtf8());
        }

        // Under X11.
        SnipFigures x11;
        QRect x11Selection;
        {
            PrivateXServer server;
            QVERIFY(!server.display().isEmpty());
            BrowserPageWindow browser(server.display(), pagePath);
            const std::optional<QRect> window = browser.waitShown(kPageTitle, 60000);
            QVERIFY2(window, "the page's window did not show under X11");
            // Painted: the page needs a moment after its title.
            QTest::qWait(1500);
            x11Selection = selectionIn(*window);
            x11 = x11Snip(server.display(), x11Selection, folder.path());
            QVERIFY2(!x11.image.isNull(), "the X11 Scroll Snip failed");
        }

        // Under GNOME, through the portal.
        BrowserPageWindow browser(qEnvironmentVariable("DISPLAY"), pagePath);
        const std::optional<QRect> window = browser.waitShown(kPageTitle, 60000);
        QVERIFY2(window, "the page's window did not show under Xwayland");
        qInfo("the page's window: %d,%d %dx%d under Xwayland", window->x(), window->y(), window->width(),
              window->height());
        QTest::qWait(1500);
        const QRect selection = selectionIn(*window);
        QCOMPARE(selection.size(), x11Selection.size());

        LogCapture log;
        PortalAutoScrollSnip snip(selection);
        QVERIFY(snip.input->isAvailable());
        ScreenCastCallCount casts;
        QString answered;
        const std::optional<ScrollOutcome<QImage>> outcome = snip.run(400000, answered);
        QVERIFY(outcome.has_value());
        QCOMPARE(answered, QStringLiteral("answered"));
        QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().message + log.text()));
        SnipFigures gnome{plainImage(outcome->value()), autoScrollSeconds(log.text()), log.text()};

        const double ours = gnome.perScreen(selection.height()), peer = x11.perScreen(selection.height());
        const double fromFirstFrame =
            autoScrollSeconds(gnome.log, false) / (double(gnome.image.height()) / selection.height());
        qInfo(
            "Chromium page, %d px tall in a %d px selection: %.2f s per screen through the portal (%.2f from its "
            "first frame, after the clicks that let the page take the run's), %.2f s under X11 (%.2f×)",
            gnome.image.height(), selection.height(), ours, fromFirstFrame, peer, ours / peer);
        // Each run's logs are kept (a later run does not overwrite them).
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QDir(QStringLiteral(QUIBRA_SCREENS_DIR)).mkpath(QStringLiteral("."));
        for (const auto &[name, figures] : {std::pair{"gnome", &gnome}, std::pair{"x11", &x11}}) {
            QFile file(
                QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-browser-scroll-%1-%2.log").arg(stamp, QLatin1String(name)));
            if (file.open(QIODevice::WriteOnly)) file.write(figures->log.toUtf8());
        }
        // Every run's figures on one line of their own, passed or not (a
        // soak's rounds print only failures).
        QFile figures(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-browser-scroll-figures.txt"));
        if (figures.open(QIODevice::Append))
            figures.write(QStringLiteral("%1 portal %2 s/screen (%3 from its first frame), X11 %4, ratio %5\n")
                              .arg(stamp)
                              .arg(ours, 0, 'f', 2)
                              .arg(fromFirstFrame, 0, 'f', 2)
                              .arg(peer, 0, 'f', 2)
                              .arg(ours / peer, 0, 'f', 2)
                              .toUtf8());
        // One cast for the whole run, the wheel on the same session.
        QTRY_VERIFY2(
            casts.count(QStringLiteral("CreateSession")) == 1,
            qPrintable(QStringLiteral("%1 CreateSession calls\n").arg(casts.count(QStringLiteral("CreateSession"))) +
                       log.text().right(6000)));
        QCOMPARE(casts.count(QStringLiteral("Start")), 1);
        // The same page, the same pixels.
        gnome.image.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-browser-scroll-gnome.png"));
        x11.image.save(QStringLiteral(QUIBRA_SCREENS_DIR "/wayland-browser-scroll-x11.png"));
        // The page's top at the same place of both screens; a window a few
        // rows shorter (as the X server without a window manager gives it)
        // scrolls a little further, so the shorter image is the other's start.
        QCOMPARE(gnome.image.width(), x11.image.width());
        const int common = std::min(gnome.image.height(), x11.image.height());
        QVERIFY2(std::abs(gnome.image.height() - x11.image.height()) <= 64,
                 qPrintable(QStringLiteral("%1 and %2 rows (logs of %3 in the screens folder)")
                                .arg(gnome.image.height())
                                .arg(x11.image.height())
                                .arg(stamp)));
        QVERIFY2(gnome.image.copy(0, 0, gnome.image.width(), common) ==
                     plainImage(x11.image).copy(0, 0, gnome.image.width(), common),
                 "the two Scroll Snips differ");
        // What made it slow: frames that come late showed a click's travel
        // split over two probes, the click's size stayed unclear and the
        // page went one click a step; and one slow move (the desktop's
        // first relayed click) lengthened every later wait. The run must
        // learn the click, step by several, and take at most half as long
        // again per screen as the same page under X11 in this run. Under a
        // sanitizer the portal's frame conversion, our code, slows several
        // times more than the X server's grabs, so the two don't compare
        // there (the figures above are still written).
        QVERIFY2(ours > 0 && peer > 0, qPrintable(log.text().right(6000)));
        QVERIFY2(
            kSanitizer || ours <= 1.5 * peer,
            qPrintable(
                QStringLiteral("%1 s per screen against %2 s under X11\n").arg(ours, 0, 'f', 2).arg(peer, 0, 'f', 2) +
                log.text().right(6000)));
        const QRegularExpressionMatch planned =
            QRegularExpression(QStringLiteral("(\\d+)px per wheel click, (\\d+) click\\(s\\) per step"))
                .match(log.text());
        QVERIFY2(planned.hasMatch() && planned.captured(2).toInt() > 1, qPrintable(log.text().right(6000)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestWaylandBrowserScroll)
#include "tst_wayland_browser_scroll.moc"
