#pragma once

#include "editor/window/ChromeButton.h"

#include <QColor>

// A labelled action of the top bar (Copy, Save, Upload): symbol and title in
// white on a rounded rectangle of `tint`, or of the brand gradient when
// prominent; a white veil shows the hover.
class ChromeActionButton : public ChromeButton {
    Q_OBJECT
public:
    ChromeActionButton(const QString &title, const QString &icon, const QColor &tint, bool prominent,
                       QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    bool isProminent() const { return m_prominent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_tint;
    bool m_prominent;
};
