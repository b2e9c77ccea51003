#include "app/CaptureWindowContents.h"

#include "capture/QuickAccessOverlayView.h"

QWidget *CaptureWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    // The window's annotate action reads the card's item itself.
    return new QuickAccessOverlayView(m_quickAccess, m_settings, m_events,
                                      [onAnnotate](const QImage &, bool) { onAnnotate(); });
}

QWidget *CaptureWindowContents::editorContent() {
    return makeEditor ? makeEditor() : PlaceholderWindowContents::editorContent();
}
