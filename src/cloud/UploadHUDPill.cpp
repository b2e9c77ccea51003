#include "cloud/UploadHUDPill.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "cloud/UploadHUD.h"
#include "cloud/UploadHUDRings.h"
#include "cloud/UploadHUDText.h"
#include "ui/VisualEffectView.h"
#include "ui/RoundedShape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// The HUD material is dark in every appearance: light text on it.
const QColor kPrimary(255, 255, 255);
const QColor kSecondary(255, 255, 255, 150);
const QColor kTrack(255, 255, 255, 31);      // primary at 0.12
const QColor kFaintFill(255, 255, 255, 20);  // primary at 0.08
const QColor kOutline(255, 255, 255, 36);    // white at 0.14
const QColor kPausedGrey(142, 142, 147);     // neutral: a pause is no fault

QFont sized(const QFont &base, qreal pixels, QFont::Weight weight) {
    QFont font = PaintKit::pixelFont(base, int(std::lround(pixels)), weight);
    return font;
}

// Everything of the pill that is not a button.
class Face : public QWidget {
public:
    explicit Face(UploadHUDPill &pill) : QWidget(&pill), m_pill(pill) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        m_pill.paintFace(painter);
    }

private:
    UploadHUDPill &m_pill;
};

}  // namespace

UploadHUDButton::UploadHUDButton(const QString &symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(UploadHUDPill::kButtonSide, UploadHUDPill::kButtonSide);
    setCursor(Qt::PointingHandCursor);
}

void UploadHUDButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? QColor(255, 255, 255, 46) : kFaintFill);
    painter.drawEllipse(QRectF(rect()));
    const int side = 9;
    const QPixmap icon = SymbolIcon::pixmap(m_symbol, side, kSecondary, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), icon);
}

bool UploadHUDButton::hitButton(const QPoint &pos) const {
    // The circle, not its square.
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (width() / 2.0) * (width() / 2.0);
}

UploadHUDPill::UploadHUDPill(UploadHUD &hud) : QWidget(&hud), m_hud(hud) {
    setFixedSize(UploadHUD::kPillSize);
    m_background = new VisualEffectView(VisualEffectMaterial::hudWindow, VisualEffectBlending::behindWindow, this);
    m_face = new Face(*this);
    m_pause = new UploadHUDButton(QStringLiteral("pause.fill"),
                                  QStringLiteral("Pause \u2014 resume from Capture Vault"), this);
    m_hide = new UploadHUDButton(QStringLiteral("xmark"), QStringLiteral("Hide \u2014 the upload keeps going"), this);
    m_background->setGeometry(rect());
    m_face->setGeometry(rect());
    relayout();
}

void UploadHUDPill::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_face->setGeometry(rect());
    applyMask();
}

void UploadHUDPill::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyMask();
}

// Without a compositor a see-through corner would show black, so the window
// itself is cut to the pill's shape too.
void UploadHUDPill::applyMask() {
    const QRegion shape(roundedShape(QRectF(rect()), kCornerRadius).toFillPolygon().toPolygon());
    m_background->setMask(shape);
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !VisualEffectView::translucencyAvailable() &&
        window() != this && isVisible()) {
        window()->setMask(shape.translated(mapTo(window(), QPoint())));
    }
}

void UploadHUDPill::relayout() {
    const auto shown = m_hud.shown();
    const bool sending = shown && shown->phase == ActiveUpload::Phase::sending;
    const bool video = shown && shown->kind == UploadKind::video;
    const int y = (height() - kButtonSide) / 2;
    int right = width() - kInset;
    m_hide->setVisible(sending);
    if (sending) {
        m_hide->move(right - kButtonSide, y);
        right -= kButtonSide + kSpacing;
    }
    m_pause->setVisible(sending && video);
    if (sending && video) m_pause->move(right - kButtonSide, y);
    // What had to be left out of the detail line can still be read.
    const QString full = m_hud.detailText();
    setToolTip(shown && fittedDetail() != full ? full : QString());
    m_face->update();
}

int UploadHUDPill::rightEdgeOfText() const {
    int right = width() - kInset;
    if (m_hide->isVisibleTo(this)) right = m_hide->x() - kSpacing;
    if (m_pause->isVisibleTo(this)) right = m_pause->x() - kSpacing;
    const QRect badge = badgeRect();
    if (!badge.isEmpty()) right = badge.left() - kSpacing;
    return right;
}

QRect UploadHUDPill::badgeRect() const {
    const QString text = m_hud.badgeText();
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(sized(font(), 10, QFont::DemiBold));
    const int w = metrics.horizontalAdvance(text) + 12;
    const int h = metrics.height() + 4;
    int right = width() - kInset;
    if (m_hide->isVisibleTo(this)) right = m_hide->x() - kSpacing;
    if (m_pause->isVisibleTo(this)) right = m_pause->x() - kSpacing;
    return QRect(right - w, (height() - h) / 2, w, h);
}

QString UploadHUDPill::fittedDetail() const {
    const QFontMetrics metrics(sized(font(), 10.5, QFont::Normal));
    const UploadHUDText::Measure measure{[&metrics](const QString &text) { return metrics.horizontalAdvance(text); },
                                         [&metrics](const QString &text, int mode, int width) {
                                             return metrics.elidedText(text, Qt::TextElideMode(mode), width);
                                         }};
    return UploadHUDText::fit(m_hud.detailText(), m_hud.detailKind(), textRect().width(), measure);
}

QRect UploadHUDPill::textRect() const {
    const int left = kInset + kIconSide + kSpacing;
    return QRect(left, 0, std::max(0, rightEdgeOfText() - left), height());
}

void UploadHUDPill::paintFace(QPainter &painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const auto shown = m_hud.shown();
    if (shown) {
        const QRectF icon(kInset, (height() - kIconSide) / 2.0, kIconSide, kIconSide);
        switch (m_hud.icon()) {
            case UploadHUD::Icon::progressRing:
                UploadHUDRings::paintProgressRing(painter, icon, m_hud.displayedProgress(), m_hud.brand(), kTrack);
                break;
            case UploadHUD::Icon::spinner:
                UploadHUDRings::paintSpinnerRing(painter, icon, m_hud.spinnerDegrees(), m_hud.brand(), kTrack);
                break;
            case UploadHUD::Icon::succeeded:
                UploadHUDRings::paintGlyph(painter, icon, QStringLiteral("checkmark"), m_hud.success());
                break;
            case UploadHUD::Icon::failed:
                UploadHUDRings::paintGlyph(painter, icon, QStringLiteral("xmark"), m_hud.failure());
                break;
            case UploadHUD::Icon::paused:
                // Neutral: nothing went wrong, the user chose to stop.
                UploadHUDRings::paintGlyph(painter, icon, QStringLiteral("pause.fill"), kPausedGrey);
                break;
            case UploadHUD::Icon::none:
                break;
        }

        const QRect text = textRect();
        const QFont titleFont = sized(font(), 12.5, QFont::DemiBold);
        const QFont detailFont = sized(font(), 10.5, QFont::Normal);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics detailMetrics(detailFont);
        const int blockHeight = titleMetrics.height() + 2 + detailMetrics.height();
        const int top = (height() - blockHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(kPrimary);
        painter.drawText(QRect(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_hud.titleText(), Qt::ElideRight, text.width()));
        painter.setFont(detailFont);
        painter.setPen(kSecondary);
        painter.drawText(QRect(text.left(), top + titleMetrics.height() + 2, text.width(), detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, fittedDetail());

        const QRect badge = badgeRect();
        if (!badge.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kFaintFill);
            painter.drawRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
            painter.setFont(sized(font(), 10, QFont::DemiBold));
            painter.setPen(kSecondary);
            painter.drawText(badge, Qt::AlignCenter, m_hud.badgeText());
        }
    }
    // The outline, over everything.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kOutline, 0.7));
    painter.drawPath(roundedShape(bounds.adjusted(0.35, 0.35, -0.35, -0.35), kCornerRadius));
}
