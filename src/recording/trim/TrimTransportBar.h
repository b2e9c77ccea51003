#pragma once

#include <QWidget>

class QLabel;
class TrimButton;
class TrimController;

// The row under the trim preview: play or pause, the playhead's time, the
// playback speed (a click steps through the rates) and the note that
// playback loops the selection. It follows the controller on refresh().
class TrimTransportBar : public QWidget {
    Q_OBJECT
public:
    explicit TrimTransportBar(TrimController &controller, QWidget *parent = nullptr);

    void refresh();

private:
    TrimController &m_c;
    TrimButton *m_play;
    QLabel *m_playhead;
    TrimButton *m_rate;
};
