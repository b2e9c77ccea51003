#pragma once

#include "../scroll/ScrollFixtureWindow.h"
#include "../scroll/SyntheticPage.h"

#include <QRect>

// A synthetic page of `contentHeight` rows in a real scrolling window on the
// session's X server, shown with its visible part at (300, 200): the area
// the cast tests take their frames of.
struct CastPageWindow {
    explicit CastPageWindow(int contentHeight)
        : page(specOf(contentHeight)),
          area(QPoint(300, 200), QSize(page.frameWidth(), page.frameHeight())),
          window(page, area.topLeft(), 39) {
        window.show();
    }

    SyntheticPage page;
    QRect area;
    ScrollFixtureWindow window;

private:
    static SyntheticPageSpec specOf(int contentHeight) {
        SyntheticPageSpec spec;
        spec.contentHeight = contentHeight;
        return spec;
    }
};
