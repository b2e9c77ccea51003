/*
 * Lays out a guide as a picture above its caption, with a cause line below that stays hidden until
 * there is a cause. The two labels are built with the widget, while the picture waits for load(),
 * which PermissionRow calls when its guide is expanded. GuidePicture then ties its height to the
 * width the layout gives it and paints the picture inside a rounded outline.
 */
#include "windows/onboarding/PermissionGuideImage.h"

#include "ui/PaintKit.h"
#include "windows/preferences/SettingsStyle.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PermissionGuideImage::PermissionGuideImage(const QString &name, const QString &caption, QWidget *parent)
    : QWidget(parent), m_name(name) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    m_caption = SettingsStyle::label(caption, PaintKit::pixelFont(10), SettingsStyle::secondary(palette()));
    m_caption->setWordWrap(true);
    column->addWidget(m_caption);
    m_cause = SettingsStyle::label(QString(), PaintKit::pixelFont(10), SettingsStyle::secondary(palette()));
    m_cause->setWordWrap(true);
    m_cause->setObjectName(QStringLiteral("guideCause"));
    m_cause->hide();
    column->addWidget(m_cause);
}

void PermissionGuideImage::load() {
    if (m_loaded) return;
    // Set before reading, so a picture that is missing or unreadable is not looked for again at
    // each opening.
    m_loaded = true;
    m_picture = loadPicture(m_name);
    // Index 0 puts the picture above the caption, and the layout makes this widget its parent. The
    // cast relies on the constructor's QVBoxLayout.
    if (!m_picture.isNull()) static_cast<QVBoxLayout *>(layout())->insertWidget(0, new GuidePicture(m_picture));
}

QString PermissionGuideImage::caption() const {
    return m_caption->text();
}

void PermissionGuideImage::setCause(const QString &cause) {
    m_cause->setText(cause.isEmpty() ? QString() : QStringLiteral("Quibra found: ") + cause);
    m_cause->setVisible(!cause.isEmpty());
}

QString PermissionGuideImage::causeText() const {
    // isHidden() looks at the label's own flag, so the cause is still reported while the
    // surrounding guide is closed; isVisible() would be false then.
    return m_cause->isHidden() ? QString() : m_cause->text();
}

QImage PermissionGuideImage::loadPicture(const QString &name, const QString &folder) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QFile::exists(path)) return {};
    QImageReader reader(path, "png");
    QImage image = reader.read();
    return image;
}

GuidePicture::GuidePicture(QImage picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A picture of 800 by 500 given a width of 400 gets 400 * 500 / 800 = 250. A null picture has no
// width and returns 0 before the division.
int GuidePicture::heightForWidth(int width) const {
    const QSizeF size = m_picture.deviceIndependentSize();
    if (size.width() <= 0) return 0;
    return qRound(width * size.height() / size.width());
}

QSize GuidePicture::sizeHint() const {
    const QSizeF size = m_picture.deviceIndependentSize();
    const int width = qMin(400, qRound(size.width()));
    return {width, heightForWidth(width)};
}

void GuidePicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 9, 9);
    painter.save();
    painter.setClipPath(shape);
    painter.drawImage(QRectF(rect()), m_picture);
    // Drops the clip, which would otherwise cut away the outer half of the outline.
    painter.restore();
    painter.setPen(QPen(PaintKit::textColor(palette(), 0.55 * 0.2), 1));
    painter.drawPath(shape);
}
