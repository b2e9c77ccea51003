#pragma once

#include <QPen>
#include <QWidget>

#include <functional>

// A click-through layer over a rounded panel that strokes its edge above
// everything else: the pen (asked at each paint, so it may follow the
// palette) centred half its width inside the edge.
class EdgeOutline : public QWidget {
public:
    using PenFor = std::function<QPen(const QWidget &)>;

    EdgeOutline(QWidget *parent, qreal cornerRadius, PenFor pen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
    PenFor m_pen;
};
