#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/ExpandedOverlay.h"

#include <QImage>

#include <optional>

class QScrollArea;
class VaultFilePlaceholder;
class VaultSpinner;
class ExpandedImageCanvas;

// A still capture over the whole window at its own size (at most 2400
// wide), scrolling both ways when larger. The file is read on a worker
// while a spinner shows; a missing or unreadable file shows "File not
// found on disk".
class ExpandedImageOverlay : public ExpandedOverlay {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 2400;

    ExpandedImageOverlay(const CaptureHistoryRecord &record, QWidget *parent);

    const CaptureHistoryRecord &record() const { return m_record; }
    enum class State { loading, shown, missing };
    State state() const { return m_state; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The size the picture is shown at (tests).
    QSize shownSize() const;

    // Reads the capture's image as the overlay shows it: orientation
    // applied, its point size from the record. Any thread.
    static std::optional<QImage> readImage(const CaptureHistoryRecord &record);

Q_SIGNALS:
    void loaded();

protected:
    void layoutContent() override;

private:
    void arrived(const std::optional<QImage> &image);

    CaptureHistoryRecord m_record;
    State m_state = State::loading;
    VaultSpinner *m_spinner;
    QScrollArea *m_scroll;
    ExpandedImageCanvas *m_canvas;
    VaultFilePlaceholder *m_placeholder;
};
