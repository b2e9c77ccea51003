#pragma once

#include "recording/trim/TrimController.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class TrimButton;
class TrimExportOverlay;
class TrimPrecisionControls;
class TrimTimeline;
class TrimTransportBar;
class VisualEffectView;

// Where a trim ends: the recorder's answers (new take or vault re-trim).
struct TrimHost {
    // Read afresh at every refresh: the texts and the left button follow it.
    std::function<bool()> isReTrimming;
    // Save: the file (the cut, in the original's place) and its whole seconds.
    std::function<void(const QString &url, int seconds)> commit;
    // Delete (new take) or Cancel (re-trim).
    std::function<void()> discard;
};

// The trim window's content: header, preview, transport, timeline, hint,
// precision controls and the bottom bar (Delete or Cancel, Reset, Save),
// with the export overlay on top while the cut is written. It owns the
// model. Keys: Space, ← →, I, O (the model's map), Return saves, Ctrl+
// Backspace deletes a new take, Esc cancels a re-trim. While an export runs
// nothing but the window's look changes: every button, key and drag waits.
class TrimView : public QWidget {
    Q_OBJECT
public:
    TrimView(const QString &sourceURL, int originalDuration, TrimServices services, TrimHost host,
             QWidget *parent = nullptr);
    ~TrimView() override;

    TrimController &controller() { return *m_c; }
    // The window's close hook: false, with the alert sound, during an export.
    bool shouldClose();
    // Reads the model and the host again.
    void refresh();
    void saveTapped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildHint();
    QWidget *buildBottomBar();

    std::unique_ptr<TrimController> m_c;
    TrimHost m_host;
    VisualEffectView *m_background;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_total = nullptr;
    TrimTransportBar *m_transport = nullptr;
    TrimTimeline *m_timeline = nullptr;
    TrimPrecisionControls *m_precision = nullptr;
    TrimButton *m_discard = nullptr;
    TrimButton *m_reset = nullptr;
    TrimButton *m_save = nullptr;
    TrimExportOverlay *m_overlay = nullptr;
};
