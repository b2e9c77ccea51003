#include "vault-window/ExpandedOverlay.h"

#include "vault-window/VaultRoundButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

ExpandedOverlay::ExpandedOverlay(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    m_close = new VaultRoundButton(QStringLiteral("xmark"), 32, 13, 0.55, this);
    m_close->setToolTip(QStringLiteral("Close (Esc)"));
    connect(m_close, &QAbstractButton::clicked, this, &ExpandedOverlay::closeRequested);
    if (parent) parent->installEventFilter(this);
}

void ExpandedOverlay::present() {
    if (QWidget *p = parentWidget()) setGeometry(p->rect());
    show();
    raise();
    m_close->raise();
    setFocus(Qt::OtherFocusReason);
}

bool ExpandedOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ExpandedOverlay::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.94f));
}

void ExpandedOverlay::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExpandedOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The button's visual disc sits 18 in from the corner.
    const int slack = (m_close->width() - 32) / 2;
    m_close->move(width() - 18 - 32 - slack, 18 - slack);
    layoutContent();
    m_close->raise();
}
