#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// The trim window's painted buttons: a symbol and/or a word, or a title
// over a value (the readouts), on a circle, capsule or rounded rectangle
// with a fill that darkens while pressed. Never takes the focus: keys go to
// the trim view.
class TrimButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shape { circle, capsule, rounded, none };
    struct Look {
        QString symbol;
        int symbolSize = 12;
        QString title;  // small line above the text (readouts)
        QColor titleColor;
        int fontSize = 12;
        QFont::Weight weight = QFont::DemiBold;
        bool monospaced = false;
        QColor textColor = Qt::white;
        Shape shape = Shape::rounded;
        qreal radius = 11;
        QColor fill = Qt::transparent;
        QColor pressedFill = Qt::transparent;
        bool gradient = false;  // fill with the accent gradient instead
        int horizontalInset = 16;
        QSize fixedSize;  // empty: from the content
        int height = 44;
        int spacing = 6;
    };

    explicit TrimButton(QWidget *parent = nullptr);
    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;

    Look m_look;
};
