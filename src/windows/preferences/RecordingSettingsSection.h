#pragma once

#include <QWidget>

class DNDManager;
class DNDStatusRow;
class SettingsCard;
class SettingsModel;
class SettingsRow;

// The Recording tab: quality defaults, the recorder's behaviour and, while
// automatic Do Not Disturb is on, whether the desktop's switch can be used.
class RecordingSettingsSection : public QWidget {
    Q_OBJECT
public:
    RecordingSettingsSection(SettingsModel &settings, DNDManager *dnd, QWidget *parent = nullptr);

    // The Do Not Disturb card's row, while the card is shown.
    DNDStatusRow *dndStatusRow() const { return m_dndRow; }
    SettingsRow *row(const QString &title) const;

private:
    void updateDndCard();

    SettingsModel &m_settings;
    DNDManager *m_dnd;
    SettingsCard *m_dndCard = nullptr;
    DNDStatusRow *m_dndRow = nullptr;
};
