#pragma once

#include "cloud/ActiveUpload.h"
#include "cloud/UploadHUDText.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QTimer;
class QVariantAnimation;
class UploadCenter;
class UploadHUDPill;
class UploadHUDTransition;

// The floating upload HUD: a 300 × 84 area holding one translucent pill that
// shows the upload model's active entry: a progress ring while sending, a
// spinner while the service processes, a green check or a red cross at the
// end; the title, a detail line, a "+N" badge for further visible entries,
// and while sending a hide button (and for videos a pause button). It shows
// nothing when no entry is active. The spinner turns only while the HUD is
// on screen. Pills come and go with the animations of UploadHUDTransition.
class UploadHUD : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{300, 84};
    static constexpr QSize kPillSize{268, 60};

    enum class Icon { none, progressRing, spinner, succeeded, failed, paused };

    UploadHUD(UploadCenter &center, QColor brand, QColor success, QColor failure, QWidget *parent = nullptr);
    ~UploadHUD() override;

    // The pause button's action (the video uploader fills it in).
    std::function<void()> onPause;

    // "Uploading snip", "Link copied", "Upload failed", …
    static QString titleFor(const ActiveUpload &upload);

    // What is shown now (tests).
    std::optional<ActiveUpload> shown() const { return m_shown; }
    Icon icon() const;
    QString titleText() const;
    QString detailText() const;
    // What the detail line is: the video upload's rate line, a notice's
    // sentence or the entry's own line.
    UploadHUDText::Kind detailKind() const;
    // The detail line as drawn, and the tooltip that holds it whole when
    // it had to be shortened (empty otherwise).
    QString fittedDetailText() const;
    QString detailToolTip() const;
    QString badgeText() const;
    bool isSpinning() const;
    // The progress the ring draws now (it eases towards the model's value).
    double displayedProgress() const { return m_displayedProgress; }
    QAbstractButton *pauseButton() const;
    QAbstractButton *hideButton() const;
    // Paints as on a display without a compositor (opaque) or with one.
    void setCompositing(bool compositing);

    const QColor &brand() const { return m_brand; }
    const QColor &success() const { return m_success; }
    const QColor &failure() const { return m_failure; }
    qreal spinnerDegrees() const { return m_spinnerDegrees; }
    const UploadHUDTransition &transition() const { return *m_transition; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();
    void updateSpinner();

    UploadCenter &m_center;
    QColor m_brand;
    QColor m_success;
    QColor m_failure;
    std::optional<ActiveUpload> m_shown;
    UploadHUDPill *m_pill = nullptr;
    UploadHUDTransition *m_transition = nullptr;
    QTimer *m_spinner = nullptr;
    QVariantAnimation *m_progressAnimation = nullptr;
    qreal m_spinnerDegrees = 0;
    double m_displayedProgress = 0;
};
