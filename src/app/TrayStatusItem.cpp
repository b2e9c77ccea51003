#include "app/TrayStatusItem.h"

#include "app/RecorderState.h"
#include "support/Numeric.h"

#include <QIcon>

#include <algorithm>

TrayStatusItem::TrayStatusItem(RecorderState &recorder, QObject *parent) : QObject(parent), m_recorder(recorder) {}

void TrayStatusItem::createStatusItem() {
    if (m_tray) return;
    m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/quibra.svg")), this);
    m_tray->setToolTip(QStringLiteral("Quibra"));
    m_tray->setContextMenu(&m_menu);
    m_tray->show();
    Q_EMIT ready();
}

void TrayStatusItem::updateStatusIcon() {
    if (!m_tray) return;
    // A tray shows no text: the state goes into the tooltip.
    QString tip = QStringLiteral("Quibra");
    if (m_recorder.isRecording()) {
        // The clock comes from the recorder: a value that is not finite or
        // is negative must not reach an integer conversion unchecked.
        const int seconds = std::max(0, truncToIntClamped(m_recorder.recordingTime()));
        tip = QStringLiteral("%1 %2:%3")
                  .arg(m_recorder.isPaused() ? QStringLiteral("Quibra recording paused")
                                             : QStringLiteral("Quibra recording"))
                  .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    m_tray->setToolTip(tip);
}

void TrayStatusItem::rebuildStatusMenu() {
    m_menu.clear();
    auto add = [this](const QString &text, const std::function<void()> &action) {
        QAction *item = m_menu.addAction(text);
        connect(item, &QAction::triggered, this, [action] {
            if (action) action();
        });
    };
    add(QStringLiteral("Capture Vault"), onCaptureVault);
    m_menu.addSeparator();
    add(QStringLiteral("Preferences..."), onPreferences);
    add(QStringLiteral("About Quibra"), onAbout);
    m_menu.addSeparator();
    add(QStringLiteral("Quit Quibra"), onQuit);
}

std::optional<QRect> TrayStatusItem::anchorRect() const {
    if (!m_tray) return std::nullopt;
    const QRect rect = m_tray->geometry();
    if (!rect.isValid() || rect.isEmpty()) return std::nullopt;
    return rect;
}
