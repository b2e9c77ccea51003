/*
 * Lays out the trim window as one column and ties three sides together: the controller holds the
 * state, the host decides what becomes of the result, and the widgets show both. A click or key
 * changes the controller, whose changed signal runs refresh(), and that sets texts, looks and
 * enabled states anew. Saving goes through the controller, which reports the file for the host's
 * commit; discarding goes to the host directly. Both paths check the controller first, because the
 * keyboard reaches them without passing a disabled button.
 */
#include "recording/trim/TrimView.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "recording/trim/TrimButton.h"
#include "recording/trim/TrimExportOverlay.h"
#include "recording/trim/TrimInteraction.h"
#include "recording/trim/TrimPlayerSurface.h"
#include "recording/trim/TrimPrecisionControls.h"
#include "recording/trim/TrimSymbols.h"
#include "recording/trim/TrimTimeline.h"
#include "recording/trim/TrimTransportBar.h"
#include "recording/trim/TrimUI.h"
#include "recording/trim/TrimWidgets.h"
#include "ui/VisualEffectView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The scissors on the accent gradient.
class HeaderIcon : public QWidget {
public:
    explicit HeaderIcon(QWidget *parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(tile, Brand::gradient(QRectF(rect())));
        // 14 in a tile of 30 leaves 8 on each side, so the symbol sits in the middle; a new tile
        // size needs a new offset.
        TrimSymbols::paint(p, QStringLiteral("scissors"), QRectF(8, 8, 14, 14), Qt::white);
    }
};

}  // namespace

using namespace TrimWidgets;

TrimView::TrimView(const QString &sourceURL, int originalDuration, TrimServices services, TrimHost host,
                   QWidget *parent)
    : QWidget(parent),
      m_c(std::make_unique<TrimController>(sourceURL, originalDuration, std::move(services))),
      m_host(std::move(host)) {
    // Lets the view take the focus back by click or Tab, so that its shortcuts work again after
    // another widget had it.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(720, 640);
    // Not part of the column: resizeEvent() stretches it over the whole view and keeps it at the
    // bottom of the stack.
    m_background = new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::behindWindow, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider(this));

    auto *preview = new QWidget(this);
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(18, 14, 18, 0);
    previewLayout->addWidget(new TrimPlayerSurface(*m_c, preview));
    // The only row with a stretch factor, so a taller window gives its extra height to the
    // preview.
    column->addWidget(preview, 1);

    m_transport = new TrimTransportBar(*m_c, this);
    column->addWidget(m_transport);
    auto *timelineRow = new QWidget(this);
    auto *timelineLayout = new QVBoxLayout(timelineRow);
    timelineLayout->setContentsMargins(18, 10, 18, 0);
    m_timeline = new TrimTimeline(*m_c, timelineRow);
    timelineLayout->addWidget(m_timeline);
    column->addWidget(timelineRow);
    column->addWidget(buildHint());

    auto *precisionRow = new QWidget(this);
    auto *precisionLayout = new QVBoxLayout(precisionRow);
    precisionLayout->setContentsMargins(18, 10, 18, 0);
    m_precision = new TrimPrecisionControls(*m_c, precisionRow);
    precisionLayout->addWidget(m_precision);
    column->addWidget(precisionRow);
    column->addSpacing(8);
    column->addWidget(divider(this));
    column->addWidget(buildBottomBar());

    // Outside the column too, so it can cover every row; refresh() shows it and raises it during
    // an export.
    m_overlay = new TrimExportOverlay(this);
    m_overlay->hide();

    // Comes last because refresh() uses the labels, buttons, transport bar and overlay without
    // null checks. The direct call after it fills the texts the builders left empty.
    connect(m_c.get(), &TrimController::changed, this, &TrimView::refresh);
    refresh();
}

TrimView::~TrimView() {
    // Runs while the widgets are still alive: the controller goes after this body, and the child
    // widgets only after that, in QWidget's destructor.
    m_c->teardown();
}

QWidget *TrimView::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 12);
    row->setSpacing(10);
    row->addWidget(new HeaderIcon(header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = label(QString(), 15, QFont::Bold, false, header);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = label(QString(), 11, QFont::Normal, false, header);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    fade(m_subtitle);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    m_total = label(QString(), 12, QFont::DemiBold, true, header);
    m_total->setObjectName(QStringLiteral("totalLength"));
    fade(m_total);
    row->addWidget(m_total);
    return header;
}

QWidget *TrimView::buildHint() {
    auto *hint = new QWidget(this);
    auto *row = new QHBoxLayout(hint);
    row->setContentsMargins(18, 7, 18, 0);
    row->setSpacing(6);
    // This stretch and the one after the text share the spare width equally, which centres the
    // hint.
    row->addStretch(1);
    row->addWidget(symbolLabel(QStringLiteral("hand.point.up.left.fill"), 9, secondaryOf(palette()), hint));
    QLabel *text = label(QStringLiteral("Drag the blue handles to set start & end · Space to play · I / O to set "
                                        "in-out at the playhead"),
                         10, QFont::Medium, false, hint);
    fade(text);
    row->addWidget(text);
    row->addStretch(1);
    return hint;
}

QWidget *TrimView::buildBottomBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);

    m_discard = new TrimButton(bar);
    m_discard->setObjectName(QStringLiteral("discard"));
    connect(m_discard, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the host's callback is tested before use.
        if (m_c->isEditable() && m_host.discard) m_host.discard();
    });

    m_reset = new TrimButton(bar);
    m_reset->setObjectName(QStringLiteral("reset"));
    m_reset->setText(QStringLiteral("Reset"));
    TrimButton::Look reset;
    reset.textColor = secondaryOf(palette());
    reset.fill = reset.pressedFill = primaryAt(palette(), 0.07f);
    m_reset->setLook(reset);
    // Selecting everything again also brings the save button's text back to "Save", through
    // isFullSelection() in refresh().
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_c->selectAll(); });

    m_save = new TrimButton(bar);
    m_save->setObjectName(QStringLiteral("save"));
    TrimButton::Look save;
    save.symbol = QStringLiteral("checkmark.circle.fill");
    save.symbolSize = 14;
    save.fontSize = 13;
    save.weight = QFont::Bold;
    save.gradient = true;
    save.horizontalInset = 20;
    save.spacing = 7;
    // Set once, as this look is the same for a new take and a re-trim; refresh() changes only the
    // text and the enabled state.
    m_save->setLook(save);
    connect(m_save, &QAbstractButton::clicked, this, &TrimView::saveTapped);

    row->addWidget(m_discard);
    row->addWidget(m_reset);
    row->addStretch(1);
    row->addWidget(m_save);
    return bar;
}

// Derives everything from the controller and the host and keeps no state of its own, so it can run
// at any time and repeatedly.
void TrimView::refresh() {
    // A host without this callback counts as a new take. keyPressEvent() applies the same test,
    // which keeps the button and its shortcut in the same mode.
    const bool reTrim = m_host.isReTrimming && m_host.isReTrimming();
    m_title->setText(reTrim ? QStringLiteral("Edit Recording") : QStringLiteral("Trim Recording"));
    m_subtitle->setText(reTrim ? QStringLiteral("Trim this saved recording, then save your changes.")
                               : QStringLiteral("Set your in and out points, then save."));
    m_total->setText(TrimUI::totalLength(m_c->duration()));
    m_transport->refresh();

    TrimButton::Look discard;
    discard.symbol = reTrim ? QStringLiteral("xmark") : QStringLiteral("trash");
    if (reTrim) {
        discard.textColor = secondaryOf(palette());
        discard.fill = discard.pressedFill = primaryAt(palette(), 0.12f);
    } else {
        discard.textColor = TrimUI::red();
        QColor fill = TrimUI::red();
        fill.setAlphaF(0.12f);
        discard.fill = discard.pressedFill = fill;
    }
    m_discard->setText(reTrim ? QStringLiteral("Cancel") : QStringLiteral("Delete"));
    // The keys named here must stay in step with those keyPressEvent() accepts in each mode.
    m_discard->setToolTip(reTrim ? QStringLiteral("Cancel (Esc)") : QStringLiteral("Delete (Ctrl+Backspace)"));
    m_discard->setLook(discard);
    m_save->setText(m_c->isFullSelection() ? QStringLiteral("Save") : QStringLiteral("Trim & Save"));

    const bool editable = m_c->isEditable();
    m_discard->setEnabled(editable);
    m_reset->setEnabled(editable);
    // Saving has its own condition, asked of the controller apart from isEditable(); saveTapped()
    // tests the same one.
    m_save->setEnabled(m_c->canSave());
    m_overlay->setVisible(m_c->isExporting());
    if (m_c->isExporting()) {
        m_overlay->setProgress(m_c->exportProgress());
        m_overlay->raise();
    }
}

void TrimView::saveTapped() {
    // The Return key gets here even when the button is disabled.
    if (!m_c->canSave()) return;
    // The callback holds its own copy of the host, so it can commit the file without reading this
    // view.
    m_c->save([host = m_host](const QString &url, int seconds) {
        if (host.commit) host.commit(url, seconds);
    });
}

bool TrimView::shouldClose() {
    if (m_c->isExporting()) {
        QApplication::beep();
        return false;
    }
    return true;
}

// Tries the window's own keys first, then the controller's map, and leaves the rest to QWidget,
// which lets the event travel on to the parent.
void TrimView::keyPressEvent(QKeyEvent *event) {
    const bool reTrim = m_host.isReTrimming && m_host.isReTrimming();
    // Keys on the number pad carry this flag. With it removed, the pad's Enter counts as a plain
    // key and saves like Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        saveTapped();
        return;
    }
    // Each mode accepts only its own combination: Esc on a new take or Ctrl+Backspace in a re-trim
    // isn't handled here and goes on to handleKey().
    if ((reTrim && key == Qt::Key_Escape && mods == Qt::NoModifier) ||
        (!reTrim && key == Qt::Key_Backspace && mods == Qt::ControlModifier)) {
        // The key is used up even when nothing may be discarded, so it doesn't reach the handlers
        // below.
        if (m_c->isEditable() && m_host.discard) m_host.discard();
        return;
    }
    if (TrimInteraction::handleKey(*m_c, key, event->modifiers(), event->text())) return;
    QWidget::keyPressEvent(event);
}

void TrimView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    // Lowered so that it stays behind the rows, which are its siblings.
    m_background->lower();
    m_overlay->setGeometry(rect());
}

void TrimView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Gives the view the keyboard as soon as it appears, so the shortcuts work without a click
    // first.
    setFocus(Qt::OtherFocusReason);
}

void TrimView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Stops playback once the window is out of sight. togglePlay() switches both ways, so without
    // the check a paused recording would start.
    if (m_c->isPlaying()) m_c->togglePlay();
}
