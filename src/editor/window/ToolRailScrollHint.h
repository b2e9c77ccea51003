#pragma once

#include <QAbstractButton>

class QAbstractScrollArea;

// The sign at one end of the tool rail that more tools lie beyond it when
// the window is too short for all of them (a 768-pixel-high laptop screen):
// the rail's colour fading in over the last tool, with a chevron pointing
// the way. It shows only while the rail can scroll that way, and a click
// scrolls there.
class ToolRailScrollHint : public QAbstractButton {
    Q_OBJECT
public:
    enum class End { top, bottom };
    static constexpr int kHeight = 26;

    ToolRailScrollHint(QAbstractScrollArea &rail, End end);

    End end() const { return m_end; }
    // Places the hint over its end of the rail's viewport and shows it when
    // the rail can scroll that way (the rail calls this as it changes).
    void sync();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractScrollArea &m_rail;
    End m_end;
};
