#pragma once

#include <QLabel>

// The rounded field the account's key is shown on, in a monospaced font.
// A key wider than the field is cut in the middle, so both of its ends stay
// readable; key() keeps the whole text.
class AccountKeyField : public QLabel {
    Q_OBJECT
public:
    explicit AccountKeyField(QWidget *parent = nullptr);

    void setKey(const QString &text);
    QString key() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_full;
};
