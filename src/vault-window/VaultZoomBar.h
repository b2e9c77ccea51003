#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class VaultZoomControl;

// The preview's zoom rules: steps of 1.25 between 25 % and 400 %; only the
// percentage button returns to exactly 100 %.
namespace VaultZoom {
inline constexpr double kMin = 0.25;
inline constexpr double kMax = 4.0;
inline constexpr double kStep = 1.25;
double zoomIn(double zoom);
double zoomOut(double zoom);
bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
// "100%", halves rounded away from zero.
QString label(double zoom);
}  // namespace VaultZoom

// The bar over a still capture's preview: open full size | zoom out, the
// percentage (resets to 100 %), zoom in. It keeps no zoom of its own: the
// owner sets it and hears zoomRequested.
class VaultZoomBar : public QWidget {
    Q_OBJECT

public:
    explicit VaultZoomBar(QWidget *parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The scale at which the capture is really on screen (1 = one screen
    // point per point of the capture); the percentage shows it, since zoom
    // 1 only means "fitted to the preview". None: the zoom is shown.
    void setShownScale(std::optional<double> scale);

    QAbstractButton *expandButton() const;
    QAbstractButton *zoomOutButton() const;
    QAbstractButton *zoomInButton() const;
    QAbstractButton *resetButton() const;

Q_SIGNALS:
    void zoomRequested(double zoom);
    void expandRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_zoom = 1.0;
    std::optional<double> m_shownScale;
    VaultZoomControl *m_expand;
    VaultZoomControl *m_out;
    VaultZoomControl *m_reset;
    VaultZoomControl *m_in;
};
