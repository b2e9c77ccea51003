#pragma once

#include <QAbstractButton>
#include <QString>
#include <QTimer>

// One of the quick-access card's buttons: an icon over a one-line title on a
// light rounded tile. While loading the icon gives way to a small spinner.
// Plain: no hover effect, only a pressed highlight; never takes the focus.
class OverlayActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kSize{58, 42};

    OverlayActionButton(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSpinner(QPainter &painter, const QRectF &box) const;

    QString m_symbol;
    bool m_loading = false;
    int m_spinStep = 0;
    QTimer m_spin;
};
