#pragma once

#include "windows/preferences/PreferencesServices.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

// The save folder of recordings (and of screenshots saved automatically):
// shows it, shows it in the file manager, picks another or goes back to the
// default one, and when the folder changes offers to move or copy the
// captures that live in the old one, so the Capture Vault keeps finding
// them. The files move in the background; how it went shows under the row
// and, when some stayed behind, as a notice.
class SaveLocationRow : public QWidget {
    Q_OBJECT
public:
    explicit SaveLocationRow(const PreferencesServices &services, QWidget *parent = nullptr);

    // The folder shown and worked from: the stored path, else the default.
    QString effectivePath() const;
    // Opens the folder chooser; returns at once.
    void choose();
    void changeLocation(const QString &folder);

    QString message() const;
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *chooseButton() const { return m_choose; }
    QToolButton *revealButton() const { return m_reveal; }

    // What the user reads when some captures could not be relocated.
    static QString stayedBehindText(int failed, PreferencesServices::RelocateMode mode);

private:
    void update();
    void showMessage(const QString &text, bool problem);
    void relocate(const QString &old, const QString &folder, PreferencesServices::RelocateMode mode);

    const PreferencesServices &m_services;
    QLabel *m_path;
    QLabel *m_message;
    QToolButton *m_reveal;
    QPushButton *m_reset;
    QPushButton *m_choose;
};
