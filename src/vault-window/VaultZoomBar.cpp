/*
 * Holds the zoom arithmetic and a row of controls that ask for a zoom without applying it. A click
 * works out the next value from m_zoom and emits zoomRequested; the bar itself changes only when
 * the owner answers with setZoom(), which refreshes the percentage and the enabled state of the
 * step buttons. setShownScale() touches the percentage text alone, so the label and m_zoom may
 * differ.
 */
#include "vault-window/VaultZoomBar.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultHoverButton.h"
#include "vault-window/VaultPaint.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace VaultZoom {

double zoomIn(double zoom) {
    // The last step is cut short at the limit: 3.5 would become 4.375 and gives 4.0. Stepping back
    // from there runs 3.2, 2.56, 2.048, 1.6384, 1.31072, 1.048576 and so misses 1.0.
    return std::min(zoom * kStep, kMax);
}
double zoomOut(double zoom) {
    return std::max(zoom / kStep, kMin);
}
bool canZoomIn(double zoom) {
    // An exact comparison is enough, since zoomIn() returns kMax itself once it reaches the limit.
    return zoom < kMax;
}
bool canZoomOut(double zoom) {
    return zoom > kMin;
}
QString label(double zoom) {
    // Two steps up from 1.0 make 1.5625, which reads "156%".
    return QString::number(std::llround(zoom * 100)) + QLatin1Char('%');
}

}  // namespace VaultZoom

// One control of the bar: a symbol in a 22 x 18 hit area, or the percentage.
class VaultZoomControl : public VaultHoverButton {
public:
    // An empty symbol selects the percentage form, which is wider and painted from the button's
    // text().
    VaultZoomControl(const QString &symbol, const QString &help, QWidget *parent)
        : VaultHoverButton(parent), m_symbol(symbol) {
        setToolTip(help);
        setAccessibleName(help);
        setFixedSize(m_symbol.isEmpty() ? QSize(46, 18) : QSize(22, 18));
    }

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override {
        const QPalette &pal = palette();
        if (m_symbol.isEmpty()) {
            painter.setFont(PaintKit::pixelFont(11, QFont::DemiBold));
            painter.setPen(PaintKit::textColor(pal, 0.85));
            painter.drawText(rect, Qt::AlignCenter, text());
            return;
        }
        const QColor color = isEnabled() ? PaintKit::textColor(pal, 0.8) : VaultPaint::secondary(pal, 0.35);
        VaultPaint::symbol(painter, rect, m_symbol, 11, color);
    }

private:
    QString m_symbol;
};

VaultZoomBar::VaultZoomBar(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 9);  // 3 more below for the shadow
    row->setSpacing(4);
    m_expand = new VaultZoomControl(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                    QStringLiteral("Open full size"), this);
    m_out = new VaultZoomControl(QStringLiteral("minus"), QStringLiteral("Zoom out"), this);
    m_reset = new VaultZoomControl(QString(), QStringLiteral("Fit to the preview"), this);
    m_in = new VaultZoomControl(QStringLiteral("plus"), QStringLiteral("Zoom in"), this);
    auto *divider = new QWidget(this);
    divider->setFixedSize(9, 14);  // the hairline is painted in its middle
    // paintEvent() finds the divider by this name; the widget only reserves the space and draws
    // nothing itself.
    divider->setObjectName(QStringLiteral("divider"));
    row->addWidget(m_expand);
    row->addWidget(divider);
    row->addWidget(m_out);
    row->addWidget(m_reset);
    row->addWidget(m_in);
    connect(m_expand, &QAbstractButton::clicked, this, &VaultZoomBar::expandRequested);
    // m_zoom is read at the moment of the click, so the step starts from the value the owner set
    // last.
    connect(m_out, &QAbstractButton::clicked, this, [this] { Q_EMIT zoomRequested(VaultZoom::zoomOut(m_zoom)); });
    connect(m_in, &QAbstractButton::clicked, this, [this] { Q_EMIT zoomRequested(VaultZoom::zoomIn(m_zoom)); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { Q_EMIT zoomRequested(1.0); });
    // Has to follow the creation of the controls, because it writes to three of them; it also
    // gives the percentage its first text.
    setZoom(1.0);
}

void VaultZoomBar::setShownScale(std::optional<double> scale) {
    m_shownScale = scale;
    // A scale of 0.4 at zoom 1.0 reads "40%"; without a scale the same zoom reads "100%".
    m_reset->setText(VaultZoom::label(m_shownScale.value_or(m_zoom)));
    m_reset->update();
}

void VaultZoomBar::setZoom(double zoom) {
    m_zoom = zoom;
    m_reset->setText(VaultZoom::label(m_shownScale.value_or(zoom)));
    // The limits follow the zoom and not the shown scale: at zoom 4.0 with a scale of 1.6 the
    // label says "160%", yet zooming in is disabled.
    m_out->setEnabled(VaultZoom::canZoomOut(zoom));
    m_in->setEnabled(VaultZoom::canZoomIn(zoom));
    m_reset->update();
}

QAbstractButton *VaultZoomBar::expandButton() const {
    return m_expand;
}
QAbstractButton *VaultZoomBar::zoomOutButton() const {
    return m_out;
}
QAbstractButton *VaultZoomBar::zoomInButton() const {
    return m_in;
}
QAbstractButton *VaultZoomBar::resetButton() const {
    return m_reset;
}

void VaultZoomBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // Shadow, then the bar on an opaque-enough base, since no material blurs
    // what lies under it here.
    VaultPaint::roundedRect(painter, QRectF(rect()).adjusted(1, 3, -1, 0), 10, QColor(0, 0, 0, 30));
    // Gives up the bottom 3 pixels that the layout's margin reserves, which leaves the shadow
    // drawn before it visible there.
    const QRectF bar = QRectF(rect()).adjusted(0, 0, 0, -3);
    VaultPaint::roundedRect(painter, bar, 10, PaintKit::faded(pal.color(QPalette::Window), 0.92),
                            Brand::Surface::hairline(pal), 0.7);
    if (const QWidget *divider = findChild<QWidget *>(QStringLiteral("divider"))) {
        const QRect d = divider->geometry();
        painter.setPen(QPen(PaintKit::textColor(pal, 0.4 * 0.3), 1));
        // For the 9-pixel divider, center() is its left edge plus 4; the extra 0.5 hits the middle
        // of that pixel, so antialiasing doesn't spread the line over two columns.
        painter.drawLine(QPointF(d.center().x() + 0.5, d.top()), QPointF(d.center().x() + 0.5, d.bottom()));
    }
}
