#pragma once

#include <QAbstractButton>
#include <QColor>

// One 64 x 44 button of the tool rail: a symbol over a small label. The
// current tool sits on the brand gradient; the Delete button uses its own
// colour instead.
class ToolRailButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolRailButton(const QString &icon, const QString &label, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    // The current tool: white on the gradient; others white at 0.6.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // A fixed label colour (the Delete button's), overriding the current look.
    void setLabelColor(const QColor &color);
    QSize sizeHint() const override { return {64, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_current = false;
    QColor m_labelColor;
};
