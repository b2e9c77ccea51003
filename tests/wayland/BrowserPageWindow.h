#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A local page in Chromium (an X11 client) on the X server `display`, as
// the browser benchmark runs it (software rendering, no first-run or sync),
// alone on the screen (kiosk mode), so the page lies at the same place of the
// screen whatever window manager runs or none. Its window is found by the
// page's title, and where it stands is read from the X server.
class BrowserPageWindow {
public:
    BrowserPageWindow(const QString &display, const QString &page) : m_display(display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // An X11 client even where a Wayland display is at hand.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_browser.setProcessEnvironment(env);
        m_browser.setProcessChannelMode(QProcess::MergedChannels);
        m_browser.start(
            QStringLiteral("chromium"),
            {QStringLiteral("--no-sandbox"), QStringLiteral("--test-type"), QStringLiteral("--disable-gpu"),
             QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
             QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
             QStringLiteral("--no-default-browser-check"), QStringLiteral("--password-store=basic"),
             QStringLiteral("--disable-features=Translate,MediaRouter"), QStringLiteral("--font-render-hinting=none"),
             QStringLiteral("--ozone-platform=x11"), QStringLiteral("--force-device-scale-factor=1"),
             QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("--kiosk"),
             QStringLiteral("file://") + page});
    }
    ~BrowserPageWindow() {
        m_browser.kill();
        m_browser.waitForFinished(10000);
    }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty(); }

    // The page's window on the screen once it is shown with `title` (the
    // page has loaded); none when it did not come within `ms`.
    std::optional<QRect> waitShown(const QString &title, int ms) {
        std::optional<QRect> shown;
        (void)QTest::qWaitFor(
            [&] {
                const QString id =
                    run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                        .section(QLatin1Char('\n'), 0, 0)
                        .trimmed();
                if (id.isEmpty()) return false;
                shown = geometry(id);
                return shown.has_value() && shown->width() > 100;
            },
            ms);
        return shown;
    }

private:
    QString run(const QString &program, const QStringList &args) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        process.start(program, args);
        if (!process.waitForFinished(10000)) return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // xwininfo tells a framed window's place on the root.
    std::optional<QRect> geometry(const QString &id) const {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto field = [&](const QString &name) -> std::optional<int> {
            const QRegularExpressionMatch m =
                QRegularExpression(QRegularExpression::escape(name) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return m.hasMatch() ? std::optional(m.captured(1).toInt()) : std::nullopt;
        };
        const auto x = field(QStringLiteral("Absolute upper-left X")),
                   y = field(QStringLiteral("Absolute upper-left Y")), w = field(QStringLiteral("Width")),
                   h = field(QStringLiteral("Height"));
        if (!x || !y || !w || !h) return std::nullopt;
        return QRect(*x, *y, *w, *h);
    }

    QString m_display;
    QTemporaryDir m_profile;
    QProcess m_browser;
};
