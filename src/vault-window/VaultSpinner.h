#pragma once

#include <QColor>
#include <QWidget>

// An indeterminate progress spinner: twelve fading spokes turning while
// the widget is visible.
class VaultSpinner : public QWidget {
    Q_OBJECT
public:
    explicit VaultSpinner(int side, QWidget *parent = nullptr);
    void setColor(const QColor &color) { m_color = color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QColor m_color;
    int m_timer = 0;
    int m_step = 0;
};
