#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/DetailEditor.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QStackedLayout;
class VaultActionButton;
class VaultZoomBar;

// The picture of the shown capture, fitted to the pane and scaled by the
// zoom; the kind symbol while no picture is at hand.
class VaultPreview : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    void setRecordKind(CaptureHistoryKind kind) {
        m_kind = kind;
        update();
    }
    void setImage(const std::optional<QImage> &image);
    void setZoom(double zoom);
    bool hasImage() const { return m_image.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CaptureHistoryKind m_kind = CaptureHistoryKind::screenshot;
    std::optional<QImage> m_image;
    double m_zoom = 1.0;
};

// The right-hand pane: an empty state, or the shown capture's preview (with
// the zoom bar over stills), its title and caption editor, its metadata
// chips and the actions on it. It owns no data: the window hands in the
// record and hears the actions.
class VaultDetailPane : public QWidget {
    Q_OBJECT

public:
    struct Metadata {
        std::optional<QString> fileSize;
        QString dateText;
    };

    explicit VaultDetailPane(DetailEditor::SaveHandler onSave, QWidget *parent = nullptr);

    // Shows `record`, or the empty state for none. The same capture again
    // keeps the editor's texts and the preview.
    void show(const CaptureHistoryRecord *record, const Metadata &metadata);
    void setPreviewImage(const QUuid &id, const std::optional<QImage> &image);
    void setZoom(double zoom);

    std::optional<QUuid> shownID() const { return m_shown; }
    DetailEditor *editor() const { return m_editor; }
    VaultZoomBar *zoomBar() const { return m_zoomBar; }
    VaultPreview *preview() const { return m_preview; }
    QWidget *emptyState() const { return m_empty; }
    VaultActionButton *actionButton(const QString &title) const;

Q_SIGNALS:
    void annotateRequested();
    void copyRequested();
    void copyTextRequested();
    void showInFolderRequested();
    void deleteRequested();
    void zoomRequested(double zoom);
    // The preview of another capture is needed.
    void previewWanted(const CaptureHistoryRecord &record);

private:
    void rebuildChips(const CaptureHistoryRecord &record, const Metadata &metadata);
    void rebuildActions(const CaptureHistoryRecord &record);

    std::optional<QUuid> m_shown;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QWidget *m_content;
    VaultPreview *m_preview;
    VaultZoomBar *m_zoomBar;
    DetailEditor *m_editor;
    QHBoxLayout *m_chips;
    QHBoxLayout *m_actions;
};
