#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/DetailEditor.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultDetailDescription.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class VaultActionButton;
class VaultBadge;
class VaultLinkText;
class VaultZoomBar;

// The right-hand pane: an empty state, or the shown capture's preview (with
// the zoom bar over stills), its title and caption editor, its metadata
// chips, its hosted link and the actions on it. It owns no data: the window
// hands in the record with its description (see describeDetail) and hears
// the actions.
class VaultDetailPane : public QWidget {
    Q_OBJECT

public:
    VaultDetailPane(DetailEditor::SaveHandler onSave, PreviewArea::Images images, QWidget *parent = nullptr);

    // Shows `record` as `description` says, or the empty state for none.
    // The same capture again keeps the editor's texts and the preview.
    void show(const CaptureHistoryRecord *record, const VaultDetail::Description &description);
    void setZoom(double zoom);

    std::optional<QUuid> shownID() const { return m_shown; }
    const VaultDetail::Description &description() const { return m_description; }
    DetailEditor *editor() const { return m_editor; }
    VaultZoomBar *zoomBar() const { return m_zoomBar; }
    PreviewArea *preview() const { return m_preview; }
    QWidget *emptyState() const { return m_empty; }
    QWidget *linkRow() const { return m_linkRow; }
    VaultLinkText *linkText() const { return m_linkText; }
    QAbstractButton *copyLinkButton() const { return m_copyLink; }
    VaultActionButton *actionButton(const QString &title) const;
    QList<VaultBadge *> chips() const;
    // Why a button is greyed; hidden when none is.
    QLabel *note() const { return m_note; }

Q_SIGNALS:
    void actionRequested(VaultDetail::Action action);
    void zoomRequested(double zoom);
    void expandImageRequested();
    void copyLinkRequested(const QString &text);
    void openLinkRequested(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildChips(const VaultDetail::Description &description);
    void rebuildActions(const VaultDetail::Description &description);
    void updateActions(const VaultDetail::Description &description);
    // The same buttons for the same actions, whatever their words and states.
    static bool sameActions(const std::vector<VaultDetail::Button> &a, const std::vector<VaultDetail::Button> &b);
    void updateLink(const VaultDetail::Description &description);
    void placeZoomBar();

    std::optional<QUuid> m_shown;
    VaultDetail::Description m_description;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QWidget *m_content;
    QWidget *m_previewHolder;
    PreviewArea *m_preview;
    VaultZoomBar *m_zoomBar;
    DetailEditor *m_editor;
    QHBoxLayout *m_chips;
    QWidget *m_linkRow;
    VaultLinkText *m_linkText;
    QAbstractButton *m_copyLink;
    QHBoxLayout *m_actions;
    QList<VaultActionButton *> m_buttons;
    QLabel *m_note;
};
