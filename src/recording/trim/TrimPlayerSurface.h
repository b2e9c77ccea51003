#pragma once

#include <QImage>
#include <QWidget>

class TrimController;

// The preview: the model's current frame fitted into the surface (letter-
// boxed, never cropped) on black, in a rounded frame.
class TrimPlayerSurface : public QWidget {
    Q_OBJECT
public:
    explicit TrimPlayerSurface(TrimController &controller, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override { return {200, 220}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TrimController &m_c;
};
