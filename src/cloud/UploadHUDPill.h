#pragma once

#include <QAbstractButton>
#include <QWidget>

class QPainter;
class UploadHUD;
class VisualEffectView;

// A small round button of the HUD: a symbol on a faint circle, with a tooltip.
class UploadHUDButton : public QAbstractButton {
    Q_OBJECT
public:
    UploadHUDButton(const QString &symbol, const QString &help, QWidget *parent);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_symbol;
};

// The pill of the HUD: the translucent background cut to a rounded shape,
// the outline, the status icon, the texts, the badge and the buttons.
class UploadHUDPill : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 14;
    static constexpr int kInset = 14;
    static constexpr int kSpacing = 12;
    static constexpr int kIconSide = 26;
    static constexpr int kButtonSide = 20;

    explicit UploadHUDPill(UploadHUD &hud);

    UploadHUDButton *pauseButton() const { return m_pause; }
    UploadHUDButton *hideButton() const { return m_hide; }
    VisualEffectView *background() const { return m_background; }
    // Places the buttons for what is shown and cuts the background.
    void relayout();
    // The badge's and the texts' geometry for what is shown.
    QRect badgeRect() const;
    QRect textRect() const;
    // The detail line as it fits the text's width (the full line is the
    // pill's tooltip when it does not).
    QString fittedDetail() const;

    // Paints the outline, icon, texts and badge over the background.
    void paintFace(QPainter &painter) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyMask();
    int rightEdgeOfText() const;

    UploadHUD &m_hud;
    VisualEffectView *m_background;
    QWidget *m_face;
    UploadHUDButton *m_pause;
    UploadHUDButton *m_hide;
};
