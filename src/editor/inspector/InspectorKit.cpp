/*
 * Builds and paints the small widgets that inspector sections are put together from. The values
 * live in the EditorModel; a widget keeps only what it shows. Values come in through setLabel(),
 * showValue(), showChecked() and display(), which an owner calls when it refreshes and which start
 * no edit. Edits go out through the actions stored in menu items and buttons, or through the
 * switch's toggled signal. The number items keep a pointer to the model, so it must outlive the
 * fields that hold them.
 */
#include "editor/inspector/InspectorKit.h"

#include "core/Brand.h"
#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "editor/inspector/StyleControls.h"
#include "editor/inspector/StyleEdit.h"
#include "editor/inspector/StyleRules.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorUI.h"
#include "ui/LiteralText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace SC = StyleControls;

namespace {

// The closing rule of a section: 3 points of space, then one point of white at 0.07.
class SectionRule : public QWidget {
public:
    explicit SectionRule(QWidget *parent) : QWidget(parent) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(0, 3, width(), 1, EditorUI::white(0.07)); }
};

}  // namespace

InspectorSection::InspectorSection(EditorModel &model, const QString &title, QWidget *parent)
    : StylePart(model, parent), m_title(title) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_header = new QHBoxLayout;
    m_header->setSpacing(6);
    QFont f = PaintKit::pixelFont(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    auto *titleLabel = SC::text(title.toUpper(), f, 0.33, this);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    m_header->addWidget(titleLabel);
    // The stretch follows the title directly, so a widget that a section adds to header() later
    // lands at the right edge.
    m_header->addStretch(1);
    stack->addLayout(m_header);
    // Rows go into this nested layout, not into the outer stack, so rows a subclass adds after
    // this constructor has run still come above the closing rule.
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    stack->addLayout(m_content);
    stack->addWidget(new SectionRule(this));
}

FieldFrame::FieldFrame(std::optional<int> width, QWidget *parent) : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(7, 0, 7, 0);
    m_row->setSpacing(7);
    setFixedHeight(27);
    if (width) {
        setFixedWidth(*width);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

namespace {
// MenuField is a button and not a FieldFrame, so both draw their chrome through this one function.
void paintField(QWidget *w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(EditorUI::white(0.055));
    p.setPen(QPen(EditorUI::white(0.09), 1));
    // The pen is centred on the outline. Moving it in by half a pixel keeps the whole one-point
    // border inside the widget, where it would otherwise be cut in half at the edges.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}
}  // namespace

void FieldFrame::paintEvent(QPaintEvent *) {
    paintField(this);
}

MenuField::MenuField(std::optional<int> width, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_width(width) {
    setText(label);
    setFont(PaintKit::pixelFont(11, QFont::Medium, PaintKit::FontFamily::monospaced));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(27);
    if (width) {
        setFixedWidth(*width);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Opens on the press, not on the click, so the menu is up before the mouse button is released.
    connect(this, &QAbstractButton::pressed, this, [this] { openMenu(); });
}

// Sections call this on every refresh, so an unchanged label returns before it costs a repaint.
void MenuField::setLabel(const QString &label) {
    if (label == text()) return;
    setText(label);
    update();
}

// The title must not be empty: openMenu() takes an empty title for a separator and never connects
// its action.
void MenuField::addItem(const QString &title, std::function<void()> action) {
    m_items.append(Item{title, std::move(action)});
}

void MenuField::addSeparator() {
    m_items.append(Item{});
}

// Builds a new menu from m_items on each call. The menu deletes itself once closed, and m_menu is
// a QPointer, so menu() then returns null instead of a dangling pointer. A menu that is still open
// is closed first, so the field has one open menu at most.
QMenu *MenuField::openMenu() {
    if (m_menu) m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Item &item : std::as_const(m_items)) {
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(LiteralText::forMnemonicWidget(item.title));
        // The item's edit may rebuild the inspector; its old rows are
        // deleted later, so this field outlives the call.
        const auto action = item.action;
        // The lambda owns a copy of the action and does not look into m_items again. With the
        // field as context object, the connection ends when the field is destroyed.
        connect(a, &QAction::triggered, this, [action] {
            if (action) action();
        });
    }
    m_menu = menu;
    // popup() returns at once, unlike exec(), so the caller gets the menu while it is open. The
    // point is the field's bottom left corner.
    menu->popup(mapToGlobal(QPoint(0, height())));
    // The press that opened the menu is over; the button must not stay down.
    setDown(false);
    return menu;
}

QSize MenuField::sizeHint() const {
    // Must leave at least the 22 points that paintEvent() keeps clear of the text. A label 40 wide
    // asks for 40 + 14 + 12 = 66, which leaves 66 - 22 = 44 for the text, so it is drawn at full
    // size.
    const int w = m_width ? *m_width : QFontMetrics(font()).horizontalAdvance(text()) + 14 + 12;
    return {w, 27};
}

QSize MenuField::minimumSizeHint() const {
    // A field without a fixed width may shrink to 40, which leaves 18 points for the label;
    // paintEvent() then makes the text smaller and cuts it short.
    return {m_width.value_or(40), 27};
}

void MenuField::paintEvent(QPaintEvent *) {
    paintField(this);
    // paintField() has ended its own painter by now. Two painters must not be active on the same
    // widget, so keep this one below that call.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int chevron = 7;
    p.setPen(EditorUI::white(0.82));
    // Leaves 7 points on the left, and on the right the chevron with 3 points before it and 5
    // after. A field 74 wide has 74 - 7 - 7 - 3 - 5 = 52 points for its label.
    const QRect textRect(7, 0, width() - 7 - chevron - 3 - 5, height());
    // A label a little too long for a narrow field steps down a size
    // before it is cut short.
    QFont f = font();
    // From 11 pixels this tries 10 and then 9, stopping at the first size that fits. Text still
    // too wide at 9 gets an ellipsis below. The field's own font stays as it is, so a shorter
    // label is drawn at full size again.
    for (int size = f.pixelSize() - 1; size >= 9 && QFontMetrics(f).horizontalAdvance(text()) > textRect.width();
         --size) {
        f.setPixelSize(size);
    }
    p.setFont(f);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
    p.drawPixmap(
        width() - 5 - chevron, (height() - chevron) / 2,
        SymbolIcon::pixmap(QStringLiteral("chevron.down"), chevron, EditorUI::white(0.38), devicePixelRatioF()));
}

void addNumberItems(MenuField *field, EditorModel &model, const QList<int> &options, const QString &suffix,
                    const std::function<void(double)> &set) {
    EditorModel *m = &model;
    for (int v : options) {
        // Each item holds its own copy of `set`, because the caller's function may be a temporary
        // that is gone when the item is chosen.
        field->addItem(QString::number(v) + suffix, [m, set, v] {
            set(double(v));
            // The setter has already changed the live style, which is what gets applied here, so
            // the two steps can't be swapped. The selection is looked up when the item is chosen,
            // not when the menu is filled; with nothing selected only the live style changes.
            if (m->selectedID()) m->applyStyleToSelection();
        });
    }
}

QLabel *inspectorLabel(const QString &text, QWidget *parent) {
    return SC::text(text, PaintKit::pixelFont(12, QFont::Medium), 0.68, parent);
}

PropertyRow::PropertyRow(EditorModel &model, const QString &label, const QString &suffix, const QList<int> &options,
                         std::function<void(double)> set, QWidget *parent)
    : QWidget(parent), m_suffix(suffix) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(inspectorLabel(label, this));
    row->addStretch(1);
    // The label stays empty until the owner calls showValue().
    m_menu = new MenuField(74, QString(), this);
    addNumberItems(m_menu, model, options, suffix, set);
    row->addWidget(m_menu);
}

void PropertyRow::showValue(double value) {
    // The label is independent of the options, so a value that is not in the menu can still be
    // shown.
    m_menu->setLabel(StyleRules::integerText(value) + m_suffix);
}

PanelButton::PanelButton(const QString &icon, const QString &title, bool destructive, std::function<void()> action,
                         QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_destructive(destructive) {
    setText(title);
    setFont(PaintKit::pixelFont(12, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action] {
        // Calling an empty std::function throws, so a button without an action does nothing
        // instead.
        if (action) action();
    });
}

QSize PanelButton::sizeHint() const {
    // Mirrors the offsets in paintEvent(): 9 before the symbol, 12 for it, 7 to the title and 9
    // after. A title 60 wide gives 97; change both places together.
    return {9 + 12 + 7 + QFontMetrics(font()).horizontalAdvance(text()) + 9, 30};
}

void PanelButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(EditorUI::white(isDown() ? 0.11 : 0.06));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor tint = m_destructive ? QColor::fromRgbF(1.0f, 0.42f, 0.38f) : EditorUI::white(0.85);
    const int side = 12;
    p.drawPixmap(9, (height() - side) / 2, SymbolIcon::pixmap(m_icon, side, tint, devicePixelRatioF()));
    p.setPen(tint);
    p.drawText(QRect(9 + side + 7, 0, width() - (9 + side + 7) - 9, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}

InspectorSwitch::InspectorSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void InspectorSwitch::showChecked(bool on) {
    if (on == isChecked()) return;
    // Without the blocker, setChecked() would emit toggled, and a section that only shows the
    // model's state would write it back as an edit.
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void InspectorSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Brand::accent() : EditorUI::white(0.16));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const double d = r.height() - 3;
    // At 28 by 16 the track is 27 by 15 and the knob 12 across. Off, it starts at 0.5 + 1.5 = 2;
    // on, at 27.5 - 1.5 - 12 = 14, so the gap to the track's end is 1.5 either way.
    const double x = isChecked() ? r.right() - 1.5 - d : r.left() + 1.5;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, r.top() + 1.5, d, d));
}

// Whoever assigns `color` must call update() too, as display() does; the plain member triggers no
// repaint.
class ColorField::Swatch : public QWidget {
public:
    explicit Swatch(QWidget *parent) : QWidget(parent) { setFixedSize(16, 16); }
    std::optional<QColor> color;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color ? *color : EditorUI::white(0.06));
        p.setPen(QPen(EditorUI::white(0.22), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

ColorField::ColorField(QWidget *parent) : FieldFrame(std::nullopt, parent) {
    m_swatch = new Swatch(this);
    row()->addWidget(m_swatch);
    m_text = SC::text(QString(), PaintKit::pixelFont(11, QFont::Medium, PaintKit::FontFamily::monospaced), 0.82, this);
    m_text->setObjectName(QStringLiteral("fieldText"));
    row()->addWidget(m_text);
    row()->addStretch(1);
}

void ColorField::display(const std::optional<QColor> &color, const QString &text) {
    m_color = color;
    // Comparing the optionals also catches a change between no colour and a colour, and a refresh
    // with the same values repaints nothing.
    if (m_swatch->color != color) {
        m_swatch->color = color;
        m_swatch->update();
    }
    if (m_text->text() != text) m_text->setText(text);
}

QString ColorField::text() const {
    return m_text->text();
}
