#pragma once

#include "recording/panel/Binding.h"
#include "recording/session/RecordingScope.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

// What to record: Screen, Window or Area as three equal segments, each a
// symbol over a label, the selected one on the brand colour. A click writes
// the segment's scope (also when it is the current one); the highlight
// slides to it with a short ease-out.
class ScopeSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 120;

    ScopeSelector(Binding<RecordingScope> selection, QColor brand, QWidget *parent = nullptr);

    static QString symbol(RecordingScope scope);
    QRect segmentRect(RecordingScope scope) const;
    // The highlight is still on its way to the selected segment.
    bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void chosen(RecordingScope scope);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int segmentAt(const QPoint &pos) const;
    QRectF highlightRect() const;

    Binding<RecordingScope> m_selection;
    QColor m_brand;
    int m_pressed = -1;
    // Where the highlight slides from, and how far it got (0…1).
    int m_slideFrom = -1;
    qreal m_progress = 1;
    int m_lastSelected = -1;
    QVariantAnimation m_slide;
};
