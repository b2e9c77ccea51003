/*
 * Lays out the editor's top bar and wires its buttons along three paths. Undo and redo act on the
 * model's history, the zoom buttons call the EditorZoomControl, and the buttons on the right run
 * the callbacks in EditorActions. Nothing is updated by the clicks themselves: the history and the
 * model signal their changes, and sync() reads the new state back into the undo, redo and percent
 * buttons.
 */
#include "editor/window/EditorTopBar.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "ui/SymbolIcon.h"
#include "editor/model/EditorModel.h"
#include "editor/window/ChromeActionButton.h"
#include "editor/window/ChromeIconButton.h"
#include "editor/window/ChromeTextButton.h"
#include "editor/window/CloseButton.h"
#include "editor/window/EditorLayout.h"
#include "editor/window/EditorUI.h"
#include "editor/window/EditorZoomControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// The 26-point brand mark: the pencil on the brand gradient.
class BrandMark : public QWidget {
public:
    explicit BrandMark(QWidget *parent) : QWidget(parent) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::gradient(QRectF(rect())));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The 14-point symbol is centred in the 26-point mark: (26 - 14) / 2 leaves 6 on each
        // side. The device pixel ratio is passed along so that the pixmap suits a high-density
        // screen.
        p.drawPixmap(QPointF(6, 6),
                     SymbolIcon::pixmap(QStringLiteral("pencil.and.scribble"), 14, Qt::white, devicePixelRatioF()));
    }
};

QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedSize(1, 20);
    // A plain QWidget paints no background of its own, so without this the line would stay
    // invisible whatever its palette says.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, EditorUI::white(0.12));
    line->setPalette(pal);
    return line;
}

// The lambda holds its own copy of the callback, so the button does not depend on the caller's
// EditorActions staying alive. An empty callback leaves the button clickable but without effect.
// With the button as context, the connection ends when the button is destroyed.
void connectAction(QAbstractButton *button, const std::function<void()> &action) {
    QObject::connect(button, &QAbstractButton::clicked, button, [action] {
        if (action) action();
    });
}

}  // namespace

EditorTopBar::EditorTopBar(EditorModel &model, EditorZoomControl &zoom, const EditorActions &actions, QWidget *parent)
    : QWidget(parent), m_model(model) {
    setFixedHeight(EditorLayout::kTopBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(EditorLayout::kBarInset, 0, EditorLayout::kBarInset, 0);
    row->setSpacing(EditorLayout::kBarSpacing);

    // A nested row gives the mark and title their own spacing of 8, apart from the spacing of the
    // bar.
    auto *brand = new QHBoxLayout;
    brand->setSpacing(8);
    brand->addWidget(new BrandMark(this));
    auto *title = new QLabel(QStringLiteral("Editor"), this);
    QFont titleFont = PaintKit::pixelFont(title->font(), 13, QFont::Bold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white;"));
    brand->addWidget(title);
    row->addLayout(brand);
    row->addWidget(divider(this));

    m_undo = new ChromeIconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"), this);
    m_redo = new ChromeIconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo (Shift+Ctrl+Z)"), this);
    connect(m_undo, &QAbstractButton::clicked, this, [this] { m_model.history().undo(); });
    connect(m_redo, &QAbstractButton::clicked, this, [this] { m_model.history().redo(); });
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(divider(this));

    auto *zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(4);
    auto *out = new ChromeIconButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out"), this);
    // No member keeps the zoom out and zoom in buttons; their object names let findChild() reach
    // them.
    out->setObjectName(QStringLiteral("topZoomOut"));
    connect(out, &QAbstractButton::clicked, &zoom, &EditorZoomControl::zoomOut);
    // The text is left out here because sync() fills it in at the end of the constructor and after
    // each zoom change.
    m_percent = new ChromeTextButton(QSize(46, 26), 11, QFont::DemiBold, 0.85, this);
    m_percent->setToolTip(QStringLiteral("Fit to window"));
    connect(m_percent, &QAbstractButton::clicked, &zoom, &EditorZoomControl::fitToWindow);
    auto *actual = new ChromeTextButton(QSize(30, 26), 10, QFont::Bold, 0.78, this);
    actual->setText(QStringLiteral("1:1"));
    actual->setToolTip(QStringLiteral("Actual size (100%)"));
    connect(actual, &QAbstractButton::clicked, &zoom, &EditorZoomControl::actualSize);
    auto *in = new ChromeIconButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in"), this);
    in->setObjectName(QStringLiteral("topZoomIn"));
    connect(in, &QAbstractButton::clicked, &zoom, &EditorZoomControl::zoomIn);
    zoomRow->addWidget(out);
    zoomRow->addWidget(m_percent);
    zoomRow->addWidget(actual);
    zoomRow->addWidget(in);
    row->addLayout(zoomRow);

    m_size = new QLabel(this);
    QFont sizeFont = PaintKit::pixelFont(10, QFont::Medium, PaintKit::FontFamily::monospaced);
    m_size->setFont(sizeFont);
    m_size->setStyleSheet(QStringLiteral("color: rgba(255,255,255,122);"));
    m_size->setText(sizeText());
    row->addWidget(m_size);
    row->addStretch(1);
    // The row's own spacing is added to this, so the gap before the action buttons is 8 even when
    // the stretch has shrunk to nothing.
    row->addSpacing(8 - EditorLayout::kBarSpacing);

    auto *copyText = new ChromeIconButton(QStringLiteral("text.viewfinder"),
                                          QStringLiteral("Copy text in this image (Shift+Ctrl+C)"), this);
    connectAction(copyText, actions.onCopyText);
    auto *pin =
        new ChromeIconButton(QStringLiteral("pin.fill"), QStringLiteral("Pin this snip above other windows"), this);
    connectAction(pin, actions.onPin);
    auto *copy = new ChromeActionButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), EditorUI::white(0.16),
                                        false, this);
    connectAction(copy, actions.onCopy);
    auto *save = new ChromeActionButton(QStringLiteral("Save"), QStringLiteral("square.and.arrow.down"),
                                        EditorUI::white(0.16), false, this);
    connectAction(save, actions.onSave);
    auto *upload = new ChromeActionButton(QStringLiteral("Upload"), QStringLiteral("arrow.up.circle.fill"),
                                          Brand::accent(), true, this);
    connectAction(upload, actions.onUpload);
    auto *close = new CloseButton(this);
    connectAction(close, actions.onClose);
    // The casts give the braced list one element type, which the loop needs to deduce it. The
    // list's order is the order on the bar from left to right.
    for (QWidget *w : {static_cast<QWidget *>(copyText), static_cast<QWidget *>(pin), static_cast<QWidget *>(copy),
                       static_cast<QWidget *>(save), static_cast<QWidget *>(upload), static_cast<QWidget *>(close)}) {
        row->addWidget(w);
    }

    connect(&model.history(), &EditHistory::undoStateChanged, this, &EditorTopBar::sync);
    connect(&model, &EditorModel::zoomChanged, this, &EditorTopBar::sync);
    // The connections above cover later changes only, so the buttons get their first state here.
    sync();
}

QString EditorTopBar::sizeText() const {
    return EditorLayout::imageSizeText(m_model.image().size(), m_model.imageSize());
}

// Reads all three values afresh, so it does not matter which signal called it.
void EditorTopBar::sync() {
    m_undo->setEnabled(m_model.history().canUndo());
    m_redo->setEnabled(m_model.history().canRedo());
    m_percent->setText(EditorLayout::roundedPercent(m_model.zoom()));
}

void EditorTopBar::paintEvent(QPaintEvent *) {
    // The temporary painter ends with this statement, before the paint event returns, as Qt
    // requires.
    QPainter(this).fillRect(rect(), EditorUI::chrome());
}
