#include "vault-window/ExpandedImageOverlay.h"

#include "capture/vault/VaultFiles.h"
#include "vault-window/VaultFilePlaceholder.h"
#include "vault-window/VaultSpinner.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QThreadPool>

// The picture at its shown size; only the part on screen is drawn, so a
// 30,000-pixel Scroll Snip scrolls smoothly.
class ExpandedImageCanvas : public QWidget {
public:
    using QWidget::QWidget;
    QImage image;

protected:
    void paintEvent(QPaintEvent *event) override {
        if (image.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF shown = event->rect();
        const qreal sx = image.width() / qreal(width());
        const qreal sy = image.height() / qreal(height());
        const QRectF source(shown.x() * sx, shown.y() * sy, shown.width() * sx, shown.height() * sy);
        painter.drawImage(shown, image, source);
    }
};

ExpandedImageOverlay::ExpandedImageOverlay(const CaptureHistoryRecord &record, QWidget *parent)
    : ExpandedOverlay(parent), m_record(record) {
    m_spinner = new VaultSpinner(32, this);
    m_spinner->setColor(Qt::white);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_canvas = new ExpandedImageCanvas;
    m_scroll->setWidget(m_canvas);
    m_scroll->hide();
    m_placeholder = new VaultFilePlaceholder(this);
    m_placeholder->setFile(record.kind, QFileInfo(record.filePath).fileName());
    m_placeholder->setTextColor(QColor(255, 255, 255, 170));
    m_placeholder->hide();

    QPointer<ExpandedImageOverlay> self(this);
    WorkerPool::start([self, record] {
        std::optional<QImage> image = readImage(record);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, image = std::move(image)] {
                if (self) self->arrived(image);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QImage> ExpandedImageOverlay::readImage(const CaptureHistoryRecord &record) {
    QFile file;
    if (!VaultFiles::openRegularFile(record.filePath, file)) return std::nullopt;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const int64_t pointsWide = turned ? record.height : record.width;
    image.setDevicePixelRatio(pointsWide > 0 ? std::max(1.0, double(image.width()) / double(pointsWide)) : 1.0);
    return image;
}

void ExpandedImageOverlay::arrived(const std::optional<QImage> &image) {
    m_spinner->hide();
    if (!image) {
        m_state = State::missing;
        m_placeholder->show();
    } else {
        m_state = State::shown;
        m_canvas->image = *image;
        QSizeF size = image->deviceIndependentSize();
        if (size.width() > kMaxWidth) size = size * (kMaxWidth / size.width());
        m_canvas->setFixedSize(size.toSize().expandedTo(QSize(1, 1)));
        m_scroll->show();
    }
    layoutContent();
    Q_EMIT loaded();
}

QSize ExpandedImageOverlay::shownSize() const {
    return m_canvas->size();
}

void ExpandedImageOverlay::layoutContent() {
    m_spinner->move(rect().center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_scroll->setGeometry(contentArea(30));
    m_placeholder->setGeometry(contentArea(30));
}
