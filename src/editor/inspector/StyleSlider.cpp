/*
 * Maps the pointer to whole slider positions and those to property values. A user's move ends in
 * setValue(), whose valueChanged signal reaches onMove through the constructor's connection;
 * showValue() uses the same setValue() with signals blocked. Painting and pointer handling share
 * one geometry, in which the knob's centre travels between half a knob from either edge. A press
 * sets the slider-down state and m_grab, which the following moves and the release depend on.
 */
#include "editor/inspector/StyleSlider.h"

#include "core/Brand.h"
#include "editor/window/EditorUI.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kKnob = 12;  // knob diameter
constexpr double kTrack = 3;
}  // namespace

StyleSlider::StyleSlider(StyleRules::SliderRange range, int width, std::function<void(double)> onMove, QWidget *parent)
    : QAbstractSlider(parent), m_range(range), m_onMove(std::move(onMove)) {
    setOrientation(Qt::Horizontal);
    setRange(0, range.steps());
    setSingleStep(1);
    // An eighth of the range: 23 steps give 2. The lower bound keeps a range of under eight steps
    // from getting a page step of 0.
    setPageStep(std::max(1, range.steps() / 8));
    setFixedSize(width, 20);
    setFocusPolicy(Qt::NoFocus);  // keys belong to the canvas; the pointer drives the slider
    // Connected after the range is set, so setup cannot reach onMove. The signal fires only when
    // the position changes, so dragging within one step writes nothing.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
        if (m_onMove) m_onMove(m_range.value(position));
    });
}

QSize StyleSlider::sizeHint() const {
    return size();
}

void StyleSlider::showValue(double v) {
    const int position = m_range.position(v);
    if (position == value()) return;
    const QSignalBlocker block(this);
    setValue(position);
    update();
}

// On a slider 112 wide with 46 steps the centre travels 100 points, so position 23 lies at 6 + 100
// * 23 / 46 = 56. At least one step is assumed, to avoid dividing by zero.
int StyleSlider::xForPosition(int position) const {
    const double usable = width() - kKnob;
    const int steps = std::max(1, m_range.steps());
    return static_cast<int>(std::lround(kKnob / 2 + usable * std::clamp(position, 0, steps) / steps));
}

// The inverse of xForPosition(): x = 56 on that slider gives t = 0.5 and position 23. A pointer
// beyond either end gives the end position.
int StyleSlider::positionAt(double x) const {
    const double usable = std::max(1.0, width() - kKnob);
    const double t = std::clamp((x - kKnob / 2) / usable, 0.0, 1.0);
    return static_cast<int>(std::lround(t * m_range.steps()));
}

void StyleSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QAbstractSlider::mousePressEvent(event);
    setSliderDown(true);
    // A press on the knob grabs it where it is; elsewhere the knob jumps to
    // the pointer.
    const double x = event->position().x();
    const double knob = xForPosition(value());
    // With the knob at 56, a press at 59 stores 3 and moves nothing. Later moves subtract it, so
    // the knob does not hop when the drag starts.
    m_grab = std::fabs(x - knob) <= kKnob / 2 ? x - knob : 0.0;
    if (m_grab == 0.0) setValue(positionAt(x));
    update();
    event->accept();
}

void StyleSlider::mouseMoveEvent(QMouseEvent *event) {
    if (!isSliderDown()) return QAbstractSlider::mouseMoveEvent(event);
    setValue(positionAt(event->position().x() - m_grab));
    event->accept();
}

void StyleSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (!isSliderDown()) return QAbstractSlider::mouseReleaseEvent(event);
    setSliderDown(false);
    m_grab = 0;
    update();
    event->accept();
}

void StyleSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const double left = kKnob / 2, right = width() - kKnob / 2;
    const double knobX = xForPosition(value());
    p.setPen(Qt::NoPen);
    p.setBrush(EditorUI::white(0.18));
    p.drawRoundedRect(QRectF(left, cy - kTrack / 2, right - left, kTrack), kTrack / 2, kTrack / 2);
    p.setBrush(Brand::accent());
    // The coloured part ends at the knob's centre; the knob is drawn last and covers that end.
    p.drawRoundedRect(QRectF(left, cy - kTrack / 2, knobX - left, kTrack), kTrack / 2, kTrack / 2);
    p.setBrush(isSliderDown() ? EditorUI::white(0.85) : QColor(Qt::white));
    p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    p.drawEllipse(QPointF(knobX, cy), kKnob / 2, kKnob / 2);
}
