/*
 * Builds a row of buttons that call the trim model directly, and refreshes its texts from the
 * model. No position is kept here: a click changes the model, the model emits changed, and
 * refresh() reads the new values back. The helpers at the top only style and create buttons, while
 * the constructor connects them. The same refresh also locks the buttons while the model isn't
 * editable.
 */
#include "recording/trim/TrimPrecisionControls.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "recording/trim/TrimButton.h"
#include "recording/trim/TrimController.h"
#include "recording/trim/TrimUI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The title also picks the tooltip: exactly "IN" gives "start", anything else gives "end". The
// text colour is read from the parent's palette once, here, and the time itself is left for
// refresh() to fill in.
TrimButton *readout(const QString &title, QWidget *parent) {
    auto *button = new TrimButton(parent);
    TrimButton::Look look;
    look.title = title;
    look.titleColor = Brand::accent();
    look.fontSize = 11;
    look.monospaced = true;
    look.textColor = parent->palette().color(QPalette::WindowText);
    look.shape = TrimButton::Shape::none;
    look.fixedSize = QSize(62, 30);
    button->setLook(look);
    button->setToolTip(QStringLiteral("Jump the playhead to the ") +
                       (title == QLatin1String("IN") ? QStringLiteral("start") : QStringLiteral("end")));
    return button;
}

TrimButton *stepper(const QString &symbol, QWidget *parent) {
    auto *button = new TrimButton(parent);
    TrimButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 9;
    // One colour serves three roles by changing its alpha before each copy: 0.7 for the symbol,
    // 0.08 for the resting fill and 0.16 for the pressed one. Each assignment copies the colour,
    // so the later changes don't reach back.
    QColor primary = parent->palette().color(QPalette::WindowText);
    primary.setAlphaF(0.7f);
    look.textColor = primary;
    primary.setAlphaF(0.08f);
    look.fill = primary;
    primary.setAlphaF(0.16f);
    look.pressedFill = primary;
    look.radius = 6;
    look.fixedSize = QSize(22, 22);
    button->setLook(look);
    // A held button emits clicked again and again, so each repeat nudges the model by one more
    // step.
    button->setAutoRepeat(true);
    return button;
}

TrimButton *pill(const QString &text, const QString &tip, QWidget *parent) {
    auto *button = new TrimButton(parent);
    TrimButton::Look look;
    look.fontSize = 11;
    look.textColor = Brand::accent();
    look.shape = TrimButton::Shape::capsule;
    QColor tint = Brand::accent();
    tint.setAlphaF(0.12f);
    look.fill = tint;
    tint.setAlphaF(0.22f);
    look.pressedFill = tint;
    look.horizontalInset = 10;
    look.height = 26;
    button->setText(text);
    button->setToolTip(tip);
    button->setLook(look);
    return button;
}

// Adding the buttons to the row makes the box their parent, in place of the one they were created
// with, so the box deletes them.
QWidget *pair(TrimButton *minus, TrimButton *plus, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(minus);
    row->addWidget(plus);
    return box;
}

}  // namespace

TrimPrecisionControls::TrimPrecisionControls(TrimController &controller, QWidget *parent)
    : QWidget(parent), m_c(controller) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_in = readout(QStringLiteral("IN"), this);
    m_in->setObjectName(QStringLiteral("inReadout"));
    m_out = readout(QStringLiteral("OUT"), this);
    m_out->setObjectName(QStringLiteral("outReadout"));
    // The fraction is read at the click, not when connecting, so the jump goes to where the handle
    // is by then.
    connect(m_in, &QAbstractButton::clicked, this, [this] { m_c.seek(m_c.startFrac()); });
    connect(m_out, &QAbstractButton::clicked, this, [this] { m_c.seek(m_c.endFrac()); });

    auto *startMinus = stepper(QStringLiteral("minus"), this);
    auto *startPlus = stepper(QStringLiteral("plus"), this);
    auto *endMinus = stepper(QStringLiteral("minus"), this);
    auto *endPlus = stepper(QStringLiteral("plus"), this);
    startPlus->setObjectName(QStringLiteral("startPlus"));
    // Nudges are in seconds, unlike the fractions used for seeking, so a step is equally long in a
    // short and a long recording. Five clicks on a minus ask for 0.5 s in all.
    connect(startMinus, &QAbstractButton::clicked, this, [this] { m_c.nudgeStart(-0.1); });
    connect(startPlus, &QAbstractButton::clicked, this, [this] { m_c.nudgeStart(0.1); });
    connect(endMinus, &QAbstractButton::clicked, this, [this] { m_c.nudgeEnd(-0.1); });
    connect(endPlus, &QAbstractButton::clicked, this, [this] { m_c.nudgeEnd(0.1); });

    auto *setIn = pill(QStringLiteral("Set In"), QStringLiteral("Set in-point to playhead (I)"), this);
    auto *setOut = pill(QStringLiteral("Set Out"), QStringLiteral("Set out-point to playhead (O)"), this);
    connect(setIn, &QAbstractButton::clicked, this, [this] { m_c.setInAtPlayhead(); });
    connect(setOut, &QAbstractButton::clicked, this, [this] { m_c.setOutAtPlayhead(); });

    auto *middle = new QWidget(this);
    auto *column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto *caption = new QLabel(QStringLiteral("SELECTED"), middle);
    QFont small = PaintKit::pixelFont(caption->font(), 9, QFont::Bold);
    caption->setFont(small);
    // A changed copy of the palette is set on the caption alone, so the length below it keeps the
    // full text colour.
    QPalette secondary = caption->palette();
    QColor faded = secondary.color(QPalette::WindowText);
    faded.setAlphaF(0.6f);
    secondary.setColor(QPalette::WindowText, faded);
    caption->setPalette(secondary);
    m_selected = new QLabel(middle);
    m_selected->setObjectName(QStringLiteral("selectedLength"));
    QFont mono = PaintKit::pixelFont(13, QFont::Bold, PaintKit::FontFamily::monospaced);
    m_selected->setFont(mono);
    caption->setAlignment(Qt::AlignCenter);
    m_selected->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addWidget(m_selected);

    row->addWidget(m_in);
    row->addWidget(pair(startMinus, startPlus, this));
    row->addWidget(setIn);
    // This stretch and the equal one after the middle column share the spare width evenly. As the
    // groups on both sides hold the same kinds of buttons, the column stays about central.
    row->addStretch(1);
    row->addWidget(middle);
    row->addStretch(1);
    row->addWidget(setOut);
    row->addWidget(pair(endMinus, endPlus, this));
    row->addWidget(m_out);
    // The readouts are in the list as well, because their click moves the playhead. A new button
    // that changes the model belongs here too, or it would stay enabled during an export.
    m_editing = {startMinus, startPlus, endMinus, endPlus, setIn, setOut, m_in, m_out};

    connect(&m_c, &TrimController::changed, this, &TrimPrecisionControls::refresh);
    // Fills in the texts and enabled states now, as changed may not come until later. It must
    // follow the creation of both readouts, the length label and the list, which it uses without
    // checks.
    refresh();
}

void TrimPrecisionControls::refresh() {
    // Fractions become seconds here: 0.25 of an 80 s recording shows the timecode of 20 s. While
    // the duration is still 0 both ends show the timecode of 0.
    m_in->setText(TrimUI::timecode(m_c.startFrac() * m_c.duration()));
    m_out->setText(TrimUI::timecode(m_c.endFrac() * m_c.duration()));
    m_selected->setText(TrimUI::timecode(m_c.selectedSeconds()));
    for (TrimButton *button : m_editing) button->setEnabled(m_c.isEditable());
}
