#pragma once

#include "recording/panel/Binding.h"

#include <QAbstractButton>
#include <QColor>

// An On/Off capsule: the tint with white text when on, a faint capsule
// when off. A click inverts the bound value.
class TogglePill : public QAbstractButton {
    Q_OBJECT
public:
    TogglePill(Binding<bool> isOn, QString onLabel, QString offLabel, QColor tint, QWidget *parent = nullptr);

    bool isOn() const { return m_isOn.get(); }
    // The label shown now.
    QString currentLabel() const { return isOn() ? m_onLabel : m_offLabel; }
    QColor tint() const { return m_tint; }

    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Binding<bool> m_isOn;
    QString m_onLabel;
    QString m_offLabel;
    QColor m_tint;
};
