#pragma once

#include "editor/window/ChromeButton.h"

// The round close button at the end of the top bar: a faint disc that turns
// red under the pointer. Tooltip "Close (Esc)".
class CloseButton : public ChromeButton {
    Q_OBJECT
public:
    explicit CloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
