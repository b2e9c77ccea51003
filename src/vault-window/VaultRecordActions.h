#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QObject>

class CaptureHistoryManager;
class QMenu;
class QWidget;
class VaultClearCommand;
class VaultShareMenu;
struct VaultWindowServices;

// What the vault window does with its captures: open one (a recording in
// its folder, a still in the editor), show one in its folder, share it,
// move it to the Trash, and clear the whole vault. Which capture is meant
// is the window's business. Main thread only.
class VaultRecordActions : public QObject {
    Q_OBJECT
public:
    // `window` parents the questions and menus.
    VaultRecordActions(CaptureHistoryManager &history, const VaultWindowServices &services, QWidget &window);

    void open(const CaptureHistoryRecord &record) const;
    void reveal(const CaptureHistoryRecord &record) const;
    // True when the record went.
    bool remove(const CaptureHistoryRecord &record) const;
    QMenu *shareMenu(const CaptureHistoryRecord &record);
    void share(const CaptureHistoryRecord &record, QWidget &anchor);
    // Asks, then clears; `diskUsage` is the total shown in the question.
    void clear(const QString &diskUsage);

    VaultClearCommand &clearCommand() const { return *m_clear; }

private:
    CaptureHistoryManager &m_history;
    const VaultWindowServices &m_s;
    QWidget &m_window;
    VaultClearCommand *m_clear;
    VaultShareMenu *m_shareMenu;
};
