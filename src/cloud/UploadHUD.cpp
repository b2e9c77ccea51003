#include "cloud/UploadHUD.h"

#include "cloud/UploadCenter.h"
#include "cloud/UploadHUDPill.h"
#include "cloud/UploadHUDTransition.h"
#include "ui/VisualEffectView.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// One turn of the spinner takes 0.9 s; it moves in steps of one frame.
constexpr int kSpinnerFrameMs = 16;
constexpr qreal kSpinnerDegreesPerFrame = 360.0 * kSpinnerFrameMs / 900.0;

}  // namespace

UploadHUD::UploadHUD(UploadCenter &center, QColor brand, QColor success, QColor failure, QWidget *parent)
    : QWidget(parent), m_center(center), m_brand(brand), m_success(success), m_failure(failure) {
    setObjectName(QStringLiteral("uploadHUD"));
    setFixedSize(kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    m_pill = new UploadHUDPill(*this);
    m_pill->move((kSize.width() - kPillSize.width()) / 2, (kSize.height() - kPillSize.height()) / 2);
    m_transition = new UploadHUDTransition(this, UploadHUDPill::kCornerRadius);

    m_spinner = new QTimer(this);
    m_spinner->setInterval(kSpinnerFrameMs);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerDegrees = std::fmod(m_spinnerDegrees + kSpinnerDegreesPerFrame, 360.0);
        m_pill->update();
    });
    m_progressAnimation = new QVariantAnimation(this);
    m_progressAnimation->setDuration(200);
    m_progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_displayedProgress = value.toDouble();
        m_pill->update();
    });

    connect(m_pill->hideButton(), &QAbstractButton::clicked, this, [this] {
        if (m_shown) m_center.dismiss(m_shown->id);
    });
    connect(m_pill->pauseButton(), &QAbstractButton::clicked, this, [this] {
        if (onPause) onPause();
    });
    connect(&m_center, &UploadCenter::uploadsChanged, this, &UploadHUD::sync);
    connect(&m_center, &UploadCenter::hiddenChanged, this, &UploadHUD::sync);
    connect(&m_center, &UploadCenter::detailOverrideChanged, this, &UploadHUD::sync);
    sync();
}

UploadHUD::~UploadHUD() = default;

QString UploadHUD::titleFor(const ActiveUpload &upload) {
    switch (upload.phase) {
        case ActiveUpload::Phase::sending:
        case ActiveUpload::Phase::processing:
            return upload.kind == UploadKind::video ? QStringLiteral("Uploading video")
                                                    : QStringLiteral("Uploading snip");
        case ActiveUpload::Phase::succeeded:
            return QStringLiteral("Link copied");
        case ActiveUpload::Phase::failed:
            return QStringLiteral("Upload failed");
        case ActiveUpload::Phase::paused:
            return QStringLiteral("Upload paused");
    }
    return {};
}

UploadHUD::Icon UploadHUD::icon() const {
    if (!m_shown) return Icon::none;
    switch (m_shown->phase) {
        case ActiveUpload::Phase::sending:
            return Icon::progressRing;
        case ActiveUpload::Phase::processing:
            return Icon::spinner;
        case ActiveUpload::Phase::succeeded:
            return Icon::succeeded;
        case ActiveUpload::Phase::failed:
            return Icon::failed;
        case ActiveUpload::Phase::paused:
            return Icon::paused;
    }
    return Icon::none;
}

QString UploadHUD::titleText() const {
    if (!m_shown) return {};
    // A notice the desktop could not show keeps its own title.
    if (const auto title = m_center.noticeTitle(m_shown->id)) return *title;
    return titleFor(*m_shown);
}

QString UploadHUD::detailText() const {
    if (!m_shown) return {};
    const QString override = m_center.detailOverride();
    return override.isEmpty() ? m_shown->detail() : override;
}

UploadHUDText::Kind UploadHUD::detailKind() const {
    if (m_shown && !m_center.detailOverride().isEmpty()) return UploadHUDText::Kind::rateLine;
    if (m_shown && m_center.noticeTitle(m_shown->id)) return UploadHUDText::Kind::sentence;
    return UploadHUDText::Kind::entryLine;
}

QString UploadHUD::fittedDetailText() const {
    return m_pill->fittedDetail();
}

QString UploadHUD::detailToolTip() const {
    return m_pill->toolTip();
}

QString UploadHUD::badgeText() const {
    if (!m_shown) return {};
    const int behind = m_center.queuedBehindActive();
    return behind > 0 ? QLatin1Char('+') + QString::number(behind) : QString();
}

bool UploadHUD::isSpinning() const {
    return m_spinner->isActive();
}

QAbstractButton *UploadHUD::pauseButton() const {
    return m_pill->pauseButton();
}

QAbstractButton *UploadHUD::hideButton() const {
    return m_pill->hideButton();
}

void UploadHUD::setCompositing(bool compositing) {
    m_pill->background()->setCompositing(compositing);
}

void UploadHUD::sync() {
    const auto active = m_center.active();
    const bool sameEntry = active && m_shown && active->id == m_shown->id;
    const bool entryChanged = active.has_value() != m_shown.has_value() || (active && m_shown && !sameEntry);
    const bool phaseChanged = sameEntry && active->phase != m_shown->phase;
    // Pills come, go and change phase with an animation while the HUD is on
    // screen with a compositor; otherwise (and for progress) at once.
    const bool animate = isVisible() && m_pill->background()->compositing() && (entryChanged || phaseChanged);
    QPixmap before;
    if (animate && m_shown && m_pill->isVisible()) before = m_pill->grab();
    const double target = active ? active->progress : 0.0;
    if (!sameEntry) {
        // A new entry starts from its own progress, without easing.
        m_progressAnimation->stop();
        m_displayedProgress = target;
    } else if (target != m_shown->progress) {
        m_progressAnimation->stop();
        m_progressAnimation->setStartValue(m_displayedProgress);
        m_progressAnimation->setEndValue(target);
        m_progressAnimation->start();
    }
    m_shown = active;
    m_pill->relayout();
    if (animate && entryChanged) {
        const QPixmap after = m_shown ? m_pill->grab() : QPixmap();
        m_pill->setVisible(false);
        m_transition->swap(before, after, m_pill->pos(), [this] {
            m_pill->setVisible(m_shown.has_value());
            update();
        });
    } else {
        if (animate && !before.isNull()) m_transition->crossFade(before, m_pill->pos());
        // A pill on its way in stays a picture until it has arrived.
        if (!m_transition->isSwapping()) m_pill->setVisible(m_shown.has_value());
    }
    updateSpinner();
    update();
}

void UploadHUD::updateSpinner() {
    const bool wanted = icon() == Icon::spinner && isVisible();
    if (wanted && !m_spinner->isActive()) {
        m_spinnerDegrees = 0;
        m_spinner->start();
    } else if (!wanted) {
        m_spinner->stop();
    }
}

void UploadHUD::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updateSpinner();
}

void UploadHUD::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_transition->finish();
    updateSpinner();
}

// The pill's soft shadow, black at 0.22 fading over 18 points, 8 points
// down. Only a compositor shows it; without one the window is cut to the pill.
void UploadHUD::paintEvent(QPaintEvent *) {
    if (!m_shown) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF pill = QRectF(m_pill->geometry()).translated(0, 8);
    constexpr int kLayers = 9;
    for (int i = kLayers; i >= 1; --i) {
        const qreal spread = 18.0 * i / kLayers;
        const int alpha = int(0.22 * 255 / kLayers);
        painter.setBrush(QColor(0, 0, 0, alpha));
        const QRectF layer = pill.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
        painter.drawRoundedRect(layer, UploadHUDPill::kCornerRadius + spread / 2,
                                UploadHUDPill::kCornerRadius + spread / 2);
    }
}
