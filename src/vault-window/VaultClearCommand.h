#pragma once

#include <QObject>
#include <QString>

class CaptureHistoryManager;
class QWidget;
struct VaultWindowServices;

// "Clear Vault": asks first (how many captures, how much space, and that
// uploaded links stay on the service), then moves every capture to the Trash
// on the store's worker, telling how far it got. Main thread only.
class VaultClearCommand : public QObject {
    Q_OBJECT
public:
    // `window` parents the question.
    VaultClearCommand(CaptureHistoryManager &history, const VaultWindowServices &services, QWidget &window);

    // Asks, then starts; nothing when the vault is empty or already clearing.
    // `diskUsage` is the total shown in the question.
    void run(const QString &diskUsage);

Q_SIGNALS:
    // What the sidebar shows while the files move; empty when it is over.
    void progressText(const QString &text);
    // The files started to move (the toolbar disables Clear).
    void started();
    // The records that went are gone; `stayed` captures could not move.
    void finished(int stayed);

private:
    bool confirmed(const QString &diskUsage, qint64 count) const;

    CaptureHistoryManager &m_history;
    const VaultWindowServices &m_s;
    QWidget &m_window;
};
