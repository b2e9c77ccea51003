#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The building blocks every preferences tab lays its settings out with:
// a card (an upper-case title over a rounded panel of rows), a row (title,
// optional subtitle, a control at the trailing edge) and the divider
// between two rows of a card.

class SettingsCardDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCardDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // Adds a row, with a divider before every row but the first.
    void addRow(QWidget *row);
    // Adds a widget as it is (a message under the rows).
    void addWidget(QWidget *widget);
    QVBoxLayout *body() const { return m_body; }

private:
    class Panel;
    QString m_title;
    QVBoxLayout *m_body = nullptr;
    int m_rows = 0;
};

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &title, const QString &subtitle, QWidget *control, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);
    QWidget *control() const { return m_control; }
    // Greyed out and unclickable (title, subtitle and control), or back.
    void setAvailable(bool available);

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_control;
};
