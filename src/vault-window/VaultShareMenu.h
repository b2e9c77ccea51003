#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QObject>

#include <memory>

class FileSharer;
class QMenu;
class QWidget;
struct VaultWindowServices;

// The share menu of a capture: what this desktop can do with its file. Put it
// on the clipboard as a file, copy its link when it was uploaded, mail it,
// hand it to an application the user picks (or open it), or show it in its
// folder. Failures end in a notice. Main thread only.
class VaultShareMenu : public QObject {
    Q_OBJECT
public:
    // `window` parents the menus and the application chooser.
    VaultShareMenu(const VaultWindowServices &services, QWidget &window);
    ~VaultShareMenu() override;

    // A new menu for `record`, deleted when it closes.
    QMenu *menuFor(const CaptureHistoryRecord &record);
    // Opens the menu below `anchor`; a notice instead when the file is gone.
    void popUp(const CaptureHistoryRecord &record, QWidget &anchor);

private:
    FileSharer &sharer();
    void notify(const QString &title, const QString &body) const;

    const VaultWindowServices &m_s;
    QWidget &m_window;
    std::unique_ptr<FileSharer> m_ownSharer;  // when the services bring none
};
