/*
 * Builds the card from stacked child widgets: the translucent background lowest, a painted face
 * over it and the buttons on top. Clicks call the manager, whose signals lead back to refresh(),
 * which sets visibility, the busy state and the thumbnail. The thumbnail is scaled on a worker and
 * handed back to the main thread, where m_thumbnailFor tells whether it still belongs to the shown
 * item. The constructor and the painting share the same layout functions, so buttons and text line
 * up, while resizeEvent() and showEvent() renew the rounded mask.
 */
#include "capture/QuickAccessOverlayView.h"

#include "ui/PaintKit.h"
#include "capture/OverlayActionButton.h"
#include "capture/QuickAccessOverlayManager.h"
#include "ui/SymbolIcon.h"
#include "core/AppEvents.h"
#include "core/SettingsModel.h"
#include "support/WorkerPool.h"
#include "ui/RoundedShape.h"
#include "ui/VisualEffectView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// Sizes of the card, in points.
constexpr int kPadding = 12;
constexpr int kThumbSide = 96;
constexpr int kColumnSpacing = 9;
constexpr int kButtonSpacing = 7;
constexpr int kCloseSide = 22;
constexpr qreal kCardCornerRadius = 18;

// The heads-up material is dark in every appearance, so the card's primary
// colour is white whatever the desktop theme says.
const QColor kPrimary(255, 255, 255);
const QColor kSecondary(255, 255, 255, 150);

// Four button places with the three gaps between them; the header above the buttons uses the same
// width.
int columnWidth() {
    return 4 * OverlayActionButton::kSize.width() + 3 * kButtonSpacing;
}

// Left edge of the content: thumbnail and column centred in the card.
int contentLeft() {
    // kPadding is the gap between thumbnail and column here; the margin at the card's left edge is
    // half of what remains.
    return (QuickAccessOverlayView::kSize.width() - (kThumbSide + kPadding + columnWidth())) / 2;
}

// The round close button: a bold cross on a faint disc.
class CardCloseButton : public QAbstractButton {
public:
    explicit CardCloseButton(QWidget *parent) : QAbstractButton(parent) {
        // Never painted, as paintEvent() draws only the disc and the cross; it is the title by
        // which button("Close") finds this button.
        setText(QStringLiteral("Close"));
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(kCloseSide, kCloseSide);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, isDown() ? 40 : 18));  // primary at 0.07
        painter.drawEllipse(QRectF(rect()));
        const QPixmap cross = SymbolIcon::pixmap(QStringLiteral("xmark"), 9, kSecondary, devicePixelRatioF());
        // Floating-point division keeps the cross centred: 9 points in a disc of 22 start at 6.5,
        // where whole numbers would give 6.
        painter.drawPixmap(QPointF((width() - 9) / 2.0, (height() - 9) / 2.0), cross);
    }
};

}  // namespace

// Draws what is not a button: the thumbnail, the title and size, and the
// card's outline over the translucent background.
class QuickAccessCardFace : public QWidget {
public:
    explicit QuickAccessCardFace(QuickAccessOverlayView &view) : QWidget(&view), m_view(view) {
        // The face spans the whole card, so it must not take mouse events itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The two text lines with 2 points between them, but at least the close button's height: lines
    // of 16 and 14 give 32, lines of 10 and 8 give 22 instead of 20.
    static int headerHeight(const QFont &base) {
        const QFontMetrics title(PaintKit::pixelFont(base, 13, QFont::Bold));
        const QFontMetrics size(PaintKit::pixelFont(base, 11, QFont::Medium));
        return std::max(title.height() + 2 + size.height(), kCloseSide);
    }
    // Centres header and buttons as one block: a block of 90 points in the 126-point card starts
    // at 18. The constructor places the buttons with it and paintHeader() the text, so both need
    // the same font to agree.
    static int columnTop(const QFont &base) {
        const int height = headerHeight(base) + kColumnSpacing + OverlayActionButton::kSize.height();
        return (QuickAccessOverlayView::kSize.height() - height) / 2;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &item = m_view.m_overlay.currentItem();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (item) {
            paintThumbnail(painter);
            paintHeader(painter, *item);
        }
        // The inset is half the pen's width, so the whole 0.8-point line falls inside the widget;
        // on the bare edge its outer half would be cut off.
        painter.strokePath(roundedShape(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), kCardCornerRadius),
                           QPen(QColor(255, 255, 255, 46), 0.8));  // white at 0.18
    }

private:
    void paintThumbnail(QPainter &painter) {
        // In the 126-point card the square starts 15 points from the top.
        const QRectF box(contentLeft(), (height() - kThumbSide) / 2.0, kThumbSide, kThumbSide);
        painter.fillPath(roundedShape(box, 12), QColor(0, 0, 0, 20));  // black at 0.08
        // The clip to rounded corners is for the picture alone; it is undone before the border is
        // stroked, which it would otherwise cut.
        painter.save();
        painter.setClipPath(roundedShape(box, 10));
        // Until the worker delivers, the pixmap is null and draws nothing, so only the faint
        // square shows.
        painter.drawPixmap(box.topLeft(), m_view.m_thumbnail);
        painter.restore();
        painter.strokePath(roundedShape(box.adjusted(0.4, 0.4, -0.4, -0.4), 12), QPen(QColor(255, 255, 255, 64), 0.8));
    }

    void paintHeader(QPainter &painter, const QuickAccessItem &item) {
        const int left = contentLeft() + kThumbSide + kPadding;
        const int top = columnTop(font());
        // Keeps the text clear of the close button, with 8 points between them.
        const int textWidth = columnWidth() - kCloseSide - 8;
        const QFont titleFont = PaintKit::pixelFont(font(), 13, QFont::Bold);
        const QFont sizeFont = PaintKit::pixelFont(font(), 11, QFont::Medium);
        const int textHeight = QFontMetrics(titleFont).height() + 2 + QFontMetrics(sizeFont).height();
        // Matters when the close button is the taller part: text of 20 points in a header of 22
        // starts 1 point lower.
        const int textTop = top + (headerHeight(font()) - textHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(kPrimary);
        painter.drawText(QRect(left, textTop, textWidth, QFontMetrics(titleFont).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_view.titleText());
        painter.setFont(sizeFont);
        painter.setPen(kSecondary);
        painter.drawText(
            QRect(left, textTop + QFontMetrics(titleFont).height() + 2, textWidth, QFontMetrics(sizeFont).height()),
            Qt::AlignLeft | Qt::AlignVCenter, item.pixelSizeText());
    }

    QuickAccessOverlayView &m_view;
};

// Overlay, settings and events are kept as references and have to outlive the view.
QuickAccessOverlayView::QuickAccessOverlayView(QuickAccessOverlayManager &overlay, SettingsModel &settings,
                                               AppEvents &events, std::function<void(const QImage &, bool)> onAnnotate,
                                               QWidget *parent)
    : QWidget(parent), m_overlay(overlay), m_settings(settings), m_events(events), m_onAnnotate(std::move(onAnnotate)) {
    setObjectName(QStringLiteral("quickAccessCard"));
    setFixedSize(kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    m_background = new VisualEffectView(VisualEffectMaterial::hudWindow, VisualEffectBlending::behindWindow, this);
    m_face = new QuickAccessCardFace(*this);

    // The order of these calls sets the places from left to right, since addButton() derives the
    // place from the number of buttons so far.
    addButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), [this] { m_overlay.copyCurrentImage(); });
    addButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"),
              [this] { m_overlay.saveCurrentImage(); });
    addButton(QStringLiteral("pencil.tip.crop.circle"), QStringLiteral("Annotate"), [this] {
        const auto &item = m_overlay.currentItem();
        if (!item) return;
        // `item` refers to the manager's own state, so the image is handed over before dismiss()
        // clears it.
        if (m_onAnnotate) m_onAnnotate(item->image, item->isScrollSnip);
        m_overlay.dismiss();
    });
    m_upload = addButton(QStringLiteral("icloud.and.arrow.up"), QStringLiteral("Upload"),
                         [this] { m_overlay.uploadCurrentImage(); });
    m_signIn = addButton(QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("Sign in"), [this] {
        m_overlay.dismiss();
        Q_EMIT m_events.openSettingsWindow(QStringLiteral("account"));
    });
    // Upload and Sign in share the fourth place.
    m_signIn->move(m_upload->pos());

    m_close = new CardCloseButton(this);
    // Its right edge meets the right edge of the button row, and it is centred in the header's
    // height.
    m_close->move(
        contentLeft() + kThumbSide + kPadding + columnWidth() - kCloseSide,
        QuickAccessCardFace::columnTop(font()) + (QuickAccessCardFace::headerHeight(font()) - kCloseSide) / 2);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_overlay.dismiss(); });
    // Listed so that refresh() and button() cover it too, but only after the addButton() calls, as
    // an earlier entry would shift the row by one place.
    m_buttons.append(m_close);

    connect(&m_overlay, &QuickAccessOverlayManager::currentItemChanged, this, &QuickAccessOverlayView::refresh);
    connect(&m_overlay, &QuickAccessOverlayManager::isUploadingChanged, this, &QuickAccessOverlayView::refresh);
    connect(&m_settings, &SettingsModel::licenseKeyChanged, this, &QuickAccessOverlayView::refresh);
    // Needed besides licenseKeyChanged: the load settles which of Upload and Sign in takes the
    // shared place.
    connect(&m_settings, &SettingsModel::licenseKeyLoaded, this, &QuickAccessOverlayView::refresh);
    // The signals tell of later changes only, so the first state is read here.
    refresh();
}

OverlayActionButton *QuickAccessOverlayView::addButton(const QString &symbol, const QString &title,
                                                       std::function<void()> action) {
    // Capped at the fourth place: Upload is added with three buttons before it and gets 3, and
    // Sign in with four before it gets 3 as well.
    const int index = std::min<int>(m_buttons.size(), 3);
    auto *button = new OverlayActionButton(symbol, title, this);
    button->move(contentLeft() + kThumbSide + kPadding + index * (OverlayActionButton::kSize.width() + kButtonSpacing),
                 QuickAccessCardFace::columnTop(font()) + QuickAccessCardFace::headerHeight(font()) + kColumnSpacing);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    m_buttons.append(button);
    return button;
}

// Matches the whole title exactly and finds hidden buttons too; null when there is none.
QAbstractButton *QuickAccessOverlayView::button(const QString &title) const {
    for (QAbstractButton *button : m_buttons) {
        if (button->text() == title) return button;
    }
    return nullptr;
}

QString QuickAccessOverlayView::titleText() const {
    const auto &item = m_overlay.currentItem();
    if (!item) return {};
    return item->isScrollSnip ? QStringLiteral("Scroll Snip Ready") : QStringLiteral("Snip Ready");
}

void QuickAccessOverlayView::refresh() {
    const bool hasItem = m_overlay.currentItem().has_value();
    // The secret service may take a while to answer: until the key is read
    // the shared place stays empty (the card refreshes once it is), rather
    // than the card waiting for it or offering the wrong one.
    const std::optional<bool> signedIn = m_settings.isSignedInWithoutWaiting();
    // Has to come before the lines for Upload and Sign in, which narrow what this loop shows; run
    // after them, it would show both in one place.
    for (QAbstractButton *button : m_buttons) button->setVisible(hasItem);
    m_background->setVisible(hasItem);
    m_face->setVisible(hasItem);
    // An empty optional equals neither true nor false, so while the key is unread both buttons
    // stay hidden.
    m_upload->setVisible(hasItem && signedIn == true);
    m_signIn->setVisible(hasItem && signedIn == false);
    const bool uploading = m_overlay.isUploading();
    m_upload->setLoading(uploading);
    m_upload->setEnabled(!uploading);
    updateThumbnail();
    // Repaints title and size even when the thumbnail is kept.
    m_face->update();
}

// The image scaled to fill the square, its overflow cut: never letterboxed.
// A whole capture is scaled on a worker (on the main thread it held the card
// and everything else up for hundreds of milliseconds on a busy machine);
// the card shows the thumbnail when it comes, if its item is still shown.
void QuickAccessOverlayView::updateThumbnail() {
    const auto &item = m_overlay.currentItem();
    if (!item) {
        m_thumbnail = {};
        // Forgetting the id also turns away a thumbnail still being made: its id no longer matches
        // when it arrives.
        m_thumbnailFor = {};
        return;
    }
    // refresh() also runs when the upload state or the key changes; without this test each run
    // would scale the same image again.
    if (item->id == m_thumbnailFor) return;  // made, or being made
    // Set before the test for an empty image, so such an image is not looked at again on each
    // refresh.
    m_thumbnailFor = item->id;
    // Keeps the previous capture's picture from showing under the new item while the worker runs.
    m_thumbnail = {};
    const qreal ratio = devicePixelRatioF();
    // The side in device pixels: 96 points at ratio 1.5 make 144.
    const int side = qRound(kThumbSide * ratio);
    QImage source = item->image;
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return;
    // The worker gets all it needs by value and never touches the widget; `self` is only passed
    // through to the main thread.
    WorkerPool::start([source = std::move(source), side, ratio, id = item->id, self = QPointer(this)] {
        // Scaled until the shorter side fits, then cut around the middle: 1600 x 800 with side 96
        // becomes 192 x 96, and the square is taken from x = 48.
        const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QImage square = scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
        // Set after the cut, whose coordinates are pixels; from here on 144 pixels at ratio 1.5
        // measure 96 points.
        square.setDevicePixelRatio(ratio);
        QMetaObject::invokeMethod(
            qApp,
            [self, id, square = std::move(square)] {
                // The view may be gone, or another item shown, by the time the result arrives; a
                // late result is then dropped.
                if (!self || self->m_thumbnailFor != id) return;
                // Turned into a pixmap only here, because QPixmap belongs to the GUI thread while
                // QImage may be used on a worker.
                self->m_thumbnail = QPixmap::fromImage(square);
                self->m_face->update();
            },
            Qt::QueuedConnection);
    });
}

void QuickAccessOverlayView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_face->setGeometry(rect());
    // The order matters: the face goes to the bottom first and the background then goes beneath
    // it, which leaves the buttons above both. Swapped, the background would cover the face.
    m_face->lower();
    m_background->lower();
    applyMask();
}

void QuickAccessOverlayView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window's mask depends on which window holds the card and where, and that may have
    // changed since the last resize.
    applyMask();
}

// The background is cut to the card's rounded shape. Without a compositor a
// see-through window corner would show black, so the window itself is cut
// to the same shape.
void QuickAccessOverlayView::applyMask() {
    // The outline is rounded to whole points, as a region has no soft edges; the smooth edge comes
    // from the line the face paints.
    const QRegion shape(roundedShape(QRectF(rect()), kCardCornerRadius).toFillPolygon().toPolygon());
    m_background->setMask(shape);
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !VisualEffectView::translucencyAvailable()) {
        // The shape is in the card's coordinates and a window mask in the window's: a card at (10,
        // 20) needs it moved by that much. Whatever the window holds outside the card is cut away
        // too.
        window()->setMask(shape.translated(mapTo(window(), QPoint())));
    }
}
