#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <functional>

// A real Chromium showing a local page of headings and text, windowed at
// 40,60 (1400 by 900) under the window manager: the window below ours in
// tests and benchmarks of captures, as a user's browser is.
class ChromiumPage {
public:
    // Inside the window, away from its frame.
    static constexpr QRect kPage{60, 100, 1360, 840};

    // `file` in an ordinary browser window (tabs, address bar), as a user
    // opens a page; same place and size.
    explicit ChromiumPage(const QString &file) { start(QUrl::fromLocalFile(file).toString()); }

    ChromiumPage() {
        QFile page(m_dir.filePath(QStringLiteral("page.html")));
        if (!page.open(QIODevice::WriteOnly)) return;
        QByteArray html = "<html><head><title>Users and Groups</title></head><body style='font:16px sans-serif'>";
        for (int i = 0; i < 24; ++i) {
            html += "<h2>Section " + QByteArray::number(i) + ": Users and Groups in the System</h2><p>" +
                    QByteArray("Accounts, groups and the rights they hold, with examples for each. ").repeated(6) +
                    "</p>";
        }
        page.write(html + "</body></html>");
        page.close();
        start("--app=" + QUrl::fromLocalFile(page.fileName()).toString());
    }
    ~ChromiumPage() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    ChromiumPage(const ChromiumPage &) = delete;
    ChromiumPage &operator=(const ChromiumPage &) = delete;

    // The screen, as `grabScreen` gives it, once the page has been drawn
    // (dark text on it, over the desktop of colour `desktop`) and has stayed
    // still for a second; null when that never came within a minute.
    QImage settled(const std::function<QImage()> &grabScreen, quint32 desktop) {
        QImage last;
        int stillFor = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            QThread::msleep(500);
            const QImage now = grabScreen().convertToFormat(QImage::Format_RGB32);
            stillFor = drawn(now, desktop) && now == last ? stillFor + 1 : 0;
            if (stillFor == 2) return now;
            last = now;
        }
        return {};
    }

private:
    void start(const QString &page) {
        // Off the test session's bus: Chromium asks the desktop portal for its
        // settings, and the bus would start the real portal, whose name the
        // portal fakes of other tests in the session then can't take.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("chromium"),
                        {"--no-sandbox", "--test-type", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--password-store=basic", "--user-data-dir=" + m_dir.filePath(QStringLiteral("profile")),
                         "--window-position=40,60", "--window-size=1400,900", "--no-default-browser-check", page});
    }

    // The window covers the page area and shows dark text on it: a window
    // that is mapped but has not drawn its page yet shows a plain grey.
    static bool drawn(const QImage &screen, quint32 desktop) {
        int overDesktop = 0;
        int text = 0;
        const QRect area = kPage.intersected(screen.rect());
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2) {
                const quint32 pixel = screen.pixel(x, y) & 0xffffff;
                overDesktop += pixel != desktop;
                // Glyphs are dark: the window's own background, which the
                // server paints before the browser has drawn anything, and
                // a page body without its text yet are not the page; nor is
                // a dark desktop.
                text += pixel != desktop && qGray(pixel) < 100;
            }
        }
        return overDesktop > area.width() * area.height() / 8 && text > 250;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};
