#pragma once

#include <QWidget>

class QLabel;
class TrimButton;
class TrimController;

// The row under the timeline: IN and OUT readouts that jump the playhead,
// ±0.1 s steppers for each end, "Set In" and "Set Out" at the playhead,
// and the selected length in the middle.
class TrimPrecisionControls : public QWidget {
    Q_OBJECT
public:
    explicit TrimPrecisionControls(TrimController &controller, QWidget *parent = nullptr);

    void refresh();

private:
    TrimController &m_c;
    TrimButton *m_in;
    TrimButton *m_out;
    QLabel *m_selected;
    QList<TrimButton *> m_editing;
};
