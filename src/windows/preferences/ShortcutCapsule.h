#pragma once

#include <QAbstractButton>

// The capsule of a shortcut row: the combination in monospaced text on a
// rounded fill; accent-tinted while the row listens.
class ShortcutCapsule : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShortcutCapsule(QString id, QWidget *parent = nullptr);

    QString id() const { return m_id; }
    bool isListening() const { return m_listening; }
    void setListening(bool listening);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    bool m_listening = false;
};
