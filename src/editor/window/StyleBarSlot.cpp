#include "editor/window/StyleBarSlot.h"

#include "editor/model/EditorModel.h"
#include "editor/window/EditorUI.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>

namespace {
constexpr int kHeight = 46;
constexpr int kTop = 12;
constexpr int kAnimationMs = 160;
}  // namespace

StyleBarSlot::StyleBarSlot(EditorModel &model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_animation(new QParallelAnimationGroup(this)) {
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    setGraphicsEffect(m_opacity);
    hide();
    // The fade's effect draws the bar through an off-screen copy that keeps
    // the size it had when it was made: after the window was resized that
    // copy clipped the bar (or dropped it). It is on only while fading.
    m_opacity->setEnabled(false);
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        if (!m_showing) hide();
        m_opacity->setEnabled(false);
    });
    connect(&model, &EditorModel::toolChanged, this, &StyleBarSlot::sync);
    connect(&model.annotationList(), &AnnotationList::selectionChanged, this, &StyleBarSlot::sync);
}

bool StyleBarSlot::showsStyleBar(const EditorModel &model) {
    return model.tool() != EditorTool::select || model.selectedID().has_value();
}

void StyleBarSlot::setContent(QWidget *content) {
    if (m_content) delete m_content;
    m_content = content;
    if (content) {
        layout()->addWidget(content);
        content->installEventFilter(this);
    }
    sync();
}

void StyleBarSlot::place() {
    if (!parentWidget()) return;
    const int width = std::min(sizeHint().width(), parentWidget()->width() - 28);
    resize(std::max(width, 0), kHeight);
    const int x = (parentWidget()->width() - this->width()) / 2;
    if (m_animation->state() != QAbstractAnimation::Running) {
        move(x, m_showing ? kTop : -kHeight);
        return;
    }
    // Mid-slide: keep the slide but centre it for the new width.
    for (int i = 0; i < m_animation->animationCount(); ++i) {
        auto *a = qobject_cast<QPropertyAnimation *>(m_animation->animationAt(i));
        if (!a || a->propertyName() != "pos") continue;
        a->setStartValue(QPoint(x, a->startValue().toPoint().y()));
        a->setEndValue(QPoint(x, a->endValue().toPoint().y()));
    }
    move(x, y());
}

void StyleBarSlot::sync() {
    const bool show = m_content && showsStyleBar(m_model);
    if (show == m_showing) return;
    m_showing = show;
    place();
    const int x = parentWidget() ? (parentWidget()->width() - width()) / 2 : 0;
    m_animation->stop();
    m_animation->clear();
    auto *slide = new QPropertyAnimation(this, "pos");
    slide->setDuration(kAnimationMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(pos());
    slide->setEndValue(QPoint(x, show ? kTop : -kHeight));
    auto *fade = new QPropertyAnimation(m_opacity, "opacity");
    fade->setDuration(kAnimationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(m_opacity->opacity());
    fade->setEndValue(show ? 1.0 : 0.0);
    m_animation->addAnimation(slide);
    m_animation->addAnimation(fade);
    m_opacity->setEnabled(true);
    if (show) {
        QWidget::show();
        raise();
    }
    m_animation->start();
}

bool StyleBarSlot::eventFilter(QObject *watched, QEvent *event) {
    // The content lays its groups out when it handles this event; the slot
    // takes the new size on the next turn, once that is done.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(this, &StyleBarSlot::place, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void StyleBarSlot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = EditorUI::panel();
    fill.setAlphaF(0.96f);
    p.setPen(QPen(EditorUI::white(0.08), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
}
