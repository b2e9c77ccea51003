#pragma once

#include "core/DNDConfiguration.h"

#include <QWidget>

#include <optional>

class DNDManager;
class QLabel;
class QPushButton;

// Whether the desktop's Do Not Disturb can be switched while recording:
// checks when it is built (a cached answer shows at once) and again,
// ignoring the cache, on "Recheck".
class DNDStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit DNDStatusRow(DNDManager *dnd, QWidget *parent = nullptr);

    void check(bool force);

    // The answer shown, or nothing while a check runs.
    const std::optional<DNDConfiguration> &configuration() const { return m_configuration; }
    QString headline() const;
    QString detail() const;
    QPushButton *recheckButton() const { return m_recheck; }

    // "GNOME" for "gnome", …; the identifier itself for any other.
    static QString desktopName(const QString &backend);

private:
    void show(const std::optional<DNDConfiguration> &configuration);

    DNDManager *m_dnd;
    std::optional<DNDConfiguration> m_configuration;
    quint64 m_generation = 0;  // a later check's answer wins
    QWidget *m_glyph;
    QLabel *m_headline;
    QLabel *m_detail;
    QPushButton *m_recheck;
};
