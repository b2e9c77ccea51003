#pragma once

#include "editor/window/ChromeButton.h"

// A 30 x 30 icon button of the editor's bars: the symbol on a faint rounded
// square that brightens under the pointer; dimmed and inert when disabled.
// Its tooltip is `tip`.
class ChromeIconButton : public ChromeButton {
    Q_OBJECT
public:
    ChromeIconButton(const QString &icon, const QString &tip, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};
