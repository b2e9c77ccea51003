/*
 * Shows the zoom, the annotation count and the selection, and sends zoom clicks to the zoom
 * control. The bar keeps no copy of these values: the model's signals all lead to sync(), which
 * reads everything afresh from the model. The model must therefore outlive the bar's use of it.
 */
#include "editor/window/EditorBottomBar.h"

#include "ui/PaintKit.h"
#include "editor/model/EditorModel.h"
#include "editor/window/ChromeIconButton.h"
#include "editor/window/EditorLayout.h"
#include "editor/window/EditorUI.h"
#include "editor/window/EditorZoomControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

QLabel *label(QWidget *parent, const QFont &font, double opacity) {
    auto *l = new QLabel(parent);
    l->setFont(font);
    // The style sheet gets alpha on a 0 to 255 scale: 0.34 * 255 = 86.7, rounded to 87.
    l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1);").arg(int(std::round(opacity * 255))));
    return l;
}

}  // namespace

EditorBottomBar::EditorBottomBar(EditorModel &model, EditorZoomControl &zoom, QWidget *parent)
    : QWidget(parent), m_model(model) {
    setFixedHeight(EditorLayout::kBottomBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(EditorLayout::kBarInset, 0, EditorLayout::kBarInset, 0);
    row->setSpacing(EditorLayout::kBarSpacing);

    auto *zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(2);
    m_out = new ChromeIconButton(QStringLiteral("minus"), QStringLiteral("Zoom out"), this);
    connect(m_out, &QAbstractButton::clicked, &zoom, &EditorZoomControl::zoomOut);
    QFont mono = PaintKit::pixelFont(11, QFont::DemiBold, PaintKit::FontFamily::monospaced);
    m_percent = label(this, mono, 0.7);
    // A fixed width keeps the two buttons still while the number of digits changes.
    m_percent->setFixedWidth(46);
    m_percent->setAlignment(Qt::AlignCenter);
    m_in = new ChromeIconButton(QStringLiteral("plus"), QStringLiteral("Zoom in"), this);
    connect(m_in, &QAbstractButton::clicked, &zoom, &EditorZoomControl::zoomIn);
    zoomRow->addWidget(m_out);
    zoomRow->addWidget(m_percent);
    zoomRow->addWidget(m_in);
    row->addLayout(zoomRow);
    row->addStretch(1);

    QFont small = PaintKit::pixelFont(font(), 11, QFont::Medium);
    m_count = label(this, small, 0.34);
    row->addWidget(m_count);
    // Equal stretches before and after the count share the spare width evenly.
    row->addStretch(1);
    m_selection = label(this, small, 0.34);
    // Fixed too, so that a selection coming or going does not shift the count.
    m_selection->setFixedWidth(120);
    m_selection->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_selection);

    connect(&model, &EditorModel::zoomChanged, this, &EditorBottomBar::sync);
    connect(&model.annotationList(), &AnnotationList::annotationsChanged, this, &EditorBottomBar::sync);
    connect(&model.annotationList(), &AnnotationList::selectionChanged, this, &EditorBottomBar::sync);
    // Fills the labels for the first time; it must come after all the buttons and labels exist, as
    // sync() uses them unchecked.
    sync();
}

QString EditorBottomBar::percentText() const {
    return m_percent->text();
}
QString EditorBottomBar::countText() const {
    return m_count->text();
}
QString EditorBottomBar::selectionText() const {
    return m_selection->text();
}

void EditorBottomBar::sync() {
    const double zoom = m_model.zoom();
    // Strict comparisons: a zoom exactly at a limit already disables the button that would go past
    // it.
    m_out->setEnabled(zoom > EditorLayout::kMinZoom);
    m_in->setEnabled(zoom < EditorLayout::kMaxZoom);
    // The same figure as the top bar: two labels of one zoom must agree.
    m_percent->setText(EditorLayout::roundedPercent(zoom));
    m_count->setText(EditorLayout::annotationCount(m_model.annotations().size()));
    // With nothing selected the label holds a single space, which is also what selectionText()
    // then returns.
    m_selection->setText(m_model.selectedID() ? QStringLiteral("1 selected") : QStringLiteral(" "));
}

void EditorBottomBar::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), EditorUI::chrome());
}
