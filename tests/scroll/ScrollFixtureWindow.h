#pragma once

#include "SyntheticPage.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// A real scrolling window for Scroll Snips under X11: a SyntheticPage's
// sticky header and footer (when it has them) around its content in a scroll
// area with no frame and no scroll bars, placed without a window manager at
// `topLeft`, turning `pixelsPerClick` pixels per wheel click (rounded down to
// a multiple of the toolkit's lines per click). At offset o it shows exactly
// page.frame(o). `animated` adds a small square that changes colour all the
// time, like a spinner.
class ScrollFixtureWindow : public QWidget {
public:
    ScrollFixtureWindow(const SyntheticPage &page, QPoint topLeft, int pixelsPerClick, bool animated = false) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        const QImage first = page.frame(0);
        if (page.headerPx() > 0) layout->addWidget(still(first.copy(0, 0, first.width(), page.headerPx())));
        m_area = new QScrollArea;
        m_area->setFrameShape(QFrame::NoFrame);
        m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_area->setWidget(still(page.content()));
        m_area->setFixedHeight(page.bandPx());
        layout->addWidget(m_area);
        if (page.footerPx() > 0)
            layout->addWidget(still(first.copy(0, first.height() - page.footerPx(), first.width(), page.footerPx())));
        const int lines = std::max(1, QApplication::wheelScrollLines());
        m_area->verticalScrollBar()->setSingleStep(std::max(1, pixelsPerClick / lines));
        setGeometry(QRect(topLeft, QSize(page.frameWidth(), page.frameHeight())));
        if (animated) {
            m_spinner = new QLabel(this);
            m_spinner->setGeometry(page.frameWidth() - 40, page.frameHeight() / 2, 24, 24);
            m_spinner->setAutoFillBackground(true);
            connect(&m_tick, &QTimer::timeout, this, [this] {
                QPalette palette = m_spinner->palette();
                palette.setColor(QPalette::Window, QColor::fromHsv((++m_ticks * 37) % 360, 200, 220));
                m_spinner->setPalette(palette);
            });
            m_tick.start(30);
        }
    }
    int offset() const { return m_area->verticalScrollBar()->value(); }
    int pixelsPerClick() const {
        return m_area->verticalScrollBar()->singleStep() * std::max(1, QApplication::wheelScrollLines());
    }

private:
    static QLabel *still(const QImage &image) {
        auto *label = new QLabel;
        label->setPixmap(QPixmap::fromImage(image));
        label->setFixedSize(image.size());
        label->setContentsMargins(0, 0, 0, 0);
        return label;
    }

    QScrollArea *m_area = nullptr;
    QLabel *m_spinner = nullptr;
    QTimer m_tick;
    int m_ticks = 0;
};
