/*
 * Builds the inspector column and keeps it matched to the model. Model signals and tab clicks end
 * in sync(), which compares a freshly computed Shape with the one on screen. An equal shape only
 * refreshes the parts; a different one is stored first and then handed to rebuild(), whose helpers
 * wantedParts() and make() read the stored m_shape. m_parts and m_keys run in parallel, and so
 * does m_sections on the Style tab, which is how part() finds a widget by index.
 */
#include "editor/inspector/PropertiesPanel.h"

#include "ui/PaintKit.h"
#include "editor/inspector/ArrangeSection.h"
#include "editor/inspector/PanelSections.h"
#include "editor/inspector/StyleControls.h"
#include "editor/inspector/StylePart.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorUI.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One tab of the strip: its title, white when current and 0.5 otherwise,
// on a faint rounded rectangle when current.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString &title, QWidget *parent) : QAbstractButton(parent) {
        setText(title);
        setCheckable(true);
        // Exclusive among siblings with the same parent, so both tab buttons must be direct
        // children of the panel.
        setAutoExclusive(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(PaintKit::pixelFont(12, QFont::DemiBold));
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(EditorUI::white(0.1));
            p.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        p.setPen(EditorUI::white(isChecked() ? 1.0 : 0.5));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), EditorUI::white(0.08)); }
};

}  // namespace

// The model is held by reference and must outlive the panel.
PropertiesPanel::PropertiesPanel(EditorModel &model, EditorActions actions, QWidget *parent)
    : QWidget(parent), m_model(model), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("PropertiesPanel"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(6, 6, 6, 6);
    strip->setSpacing(4);
    // This order fixes the indices in m_tabButtons: 0 is Style and 1 is Arrange, as tabButton()
    // and setTab() assume.
    for (Tab t : {Tab::style, Tab::arrange}) {
        auto *b = new TabButton(tabTitle(t), this);
        b->setChecked(t == m_tab);
        connect(b, &QAbstractButton::clicked, this, [this, t] { setTab(t); });
        strip->addWidget(b);
        m_tabButtons << b;
    }
    column->addLayout(strip);
    column->addWidget(new Rule(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_contentHost = new QWidget;
    m_contentHost->setAutoFillBackground(false);
    m_content = new QVBoxLayout(m_contentHost);
    m_content->setContentsMargins(13, 14, 13, 14);
    m_content->setSpacing(16);
    // The stretch stays the last item for good: it packs the parts to the top, and rebuild()
    // inserts in front of it.
    m_content->addStretch(1);
    m_scroll->setWidget(m_contentHost);
    // The scroll area paints its widget with the palette's window colour;
    // the panel's own dark background shows through instead.
    m_contentHost->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(&model, &EditorModel::toolChanged, this, &PropertiesPanel::sync);
    connect(&model.annotationList(), &AnnotationList::selectionChanged, this, &PropertiesPanel::sync);
    connect(&model.annotationList(), &AnnotationList::annotationsChanged, this, &PropertiesPanel::sync);
    // An edit made in one of the parts can come back through this signal, so sync() may run while
    // that part's control is still handling its event.
    connect(&model.style(), &LiveStyle::styleChanged, this, &PropertiesPanel::sync);
    sync();
}

QString PropertiesPanel::tabTitle(Tab tab) {
    return tab == Tab::style ? QStringLiteral("Style") : QStringLiteral("Arrange");
}

QAbstractButton *PropertiesPanel::tabButton(Tab tab) const {
    return m_tabButtons.value(tab == Tab::style ? 0 : 1);
}

void PropertiesPanel::setTab(Tab tab) {
    // The buttons are set before the early return, so they agree with the tab even when it does
    // not change. The connection is to clicked, which setChecked() does not emit, so this cannot
    // call setTab() again.
    for (qsizetype i = 0; i < m_tabButtons.size(); ++i) {
        const QSignalBlocker block(m_tabButtons[i]);
        m_tabButtons[i]->setChecked((i == 0) == (tab == Tab::style));
    }
    if (tab == m_tab) return;
    m_tab = tab;
    sync();
}

StylePart *PropertiesPanel::part(StyleRules::PanelSection section) const {
    // With no such section indexOf() gives -1. On the Arrange tab and in the empty state the list
    // is empty, so the answer is null there.
    const qsizetype i = m_sections.indexOf(section);
    return i < 0 ? nullptr : m_parts.value(i);
}

bool PropertiesPanel::showsEmptyState() const {
    return !m_shape.kind;
}

bool PropertiesPanel::showsArrange() const {
    return m_shape.kind && m_shape.tab == Tab::arrange;
}

PropertiesPanel::Shape PropertiesPanel::currentShape() const {
    Shape s;
    s.kind = activeKind(m_model);
    s.tab = m_tab;
    // The Background section follows the fill switch of filled shapes only.
    const bool fillable =
        s.kind == AnnotationKind::rectangle || s.kind == AnnotationKind::ellipse || s.kind == AnnotationKind::spotlight;
    // Filled stays false for other kinds and on the Arrange tab, so flipping the fill there does
    // not change the shape and causes no rebuild.
    s.filled = fillable && s.tab == Tab::style && m_model.style().filled();
    return s;
}

void PropertiesPanel::sync() {
    const Shape shape = currentShape();
    // A default Shape can equal the first real one (no kind, Style tab, not filled), so m_built is
    // what forces the first build.
    if (!m_built || !(shape == m_shape)) {
        m_shape = shape;
        rebuild();
        return;
    }
    for (StylePart *p : std::as_const(m_parts)) p->refresh();
}

QList<PropertiesPanel::PartKey> PropertiesPanel::wantedParts() const {
    // Both tabs give the same key without a kind, so switching tabs then counts as a rebuild but
    // keeps the same widget.
    if (!m_shape.kind) return {PartKey{std::nullopt, QStringLiteral("empty")}};
    if (m_shape.tab == Tab::arrange) return {PartKey{std::nullopt, QStringLiteral("arrange")}};
    QList<PartKey> keys;
    for (StyleRules::PanelSection s : StyleRules::panelSections(*m_shape.kind, m_shape.filled)) {
        keys << PartKey{s, PanelSections::variant(s, *m_shape.kind)};
    }
    return keys;
}

StylePart *PropertiesPanel::make(const PartKey &key) {
    if (key.section) return PanelSections::make(*key.section, *m_shape.kind, m_model, m_actions, m_contentHost);
    if (key.variant == QLatin1String("arrange")) return new ArrangeSection(m_model, m_contentHost);
    return new EmptyState(m_model, m_contentHost);
}

void PropertiesPanel::rebuild() {
    m_built = true;
    ++m_rebuilds;
    // Making a part and showing it on a visible panel is the cost of a
    // rebuild (a part has dozens of widgets, and each show asks the display
    // where the pointer is): the parts the new shape shares with the old one
    // stay, in their new order.
    const QList<PartKey> wanted = wantedParts();
    QList<StylePart *> old = m_parts;
    QList<PartKey> oldKeys = m_keys;
    // All parts leave the layout, though they remain children of the content host, so that kept
    // ones can be inserted again in the new order.
    for (StylePart *p : std::as_const(old)) m_content->removeWidget(p);
    m_parts.clear();
    m_keys.clear();
    m_sections.clear();
    for (const PartKey &key : wanted) {
        const qsizetype kept = oldKeys.indexOf(key);
        StylePart *p = nullptr;
        if (kept >= 0) {
            // Both lists lose the same index, which keeps them aligned and lets a part be reused
            // only once. With old parts A, B, C and wanted A, C, D, taking A leaves B, C; C is
            // then found at 1; D is made, and B is left over for removal.
            p = old.takeAt(kept);
            oldKeys.removeAt(kept);
            p->refresh();
        } else {
            p = make(key);
        }
        // The last index belongs to the stretch: with only the stretch present count() is 1 and
        // the first part goes in at 0.
        m_content->insertWidget(m_content->count() - 1, p);
        // Shown at once when the panel is already on screen.
        if (kept < 0) p->show();
        m_parts << p;
        m_keys << key;
        if (key.section) m_sections << *key.section;
    }
    // Later: the control whose action led here may still be on the stack.
    for (StylePart *p : std::as_const(old)) {
        p->hide();
        p->deleteLater();
    }
}

void PropertiesPanel::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), EditorUI::inspector());
}
