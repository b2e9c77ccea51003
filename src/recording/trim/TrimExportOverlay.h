#pragma once

#include <QWidget>

// Laid over the whole trim window while an export runs: the window dimmed,
// and in its centre a card with a progress bar and "Trimming… N%". It
// swallows the pointer, so nothing under it can be pressed.
class TrimExportOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TrimExportOverlay(QWidget *parent = nullptr);

    void setProgress(float progress);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_progress = 0;
};
