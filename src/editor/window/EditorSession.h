#pragma once

#include "editor/model/EditorEdits.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

// The editing session as the shell hands it over: the image, whether it is
// a Scroll Snip, its vault record and stored edits, and a counter that
// changes with every hand-off (a new hand-off is a new session even for the
// same picture). The editor reads it, installs its close hook on it, and
// ends it.
class EditorSession : public QObject {
    Q_OBJECT
public:
    struct Handoff {
        QImage image;
        bool isScrollSnip = false;
        std::optional<QUuid> recordID;
        std::optional<EditorEdits> edits;
        quint64 id = 0;
    };

    using QObject::QObject;

    virtual bool isEditorOpen() const = 0;
    virtual Handoff handoff() const = 0;
    virtual void setEditorOpen(bool open) = 0;
    // The hook asked before the user closes the editor window; none lets it close.
    virtual void setShouldClose(std::function<bool()> hook) = 0;
    virtual bool hasShouldClose() const = 0;
    // Closes the window "editor" without asking (whichever window is active).
    virtual void closeEditorWindow() = 0;

    // The application is being ended from outside (a logout, a service stop,
    // `kill`) and nobody is there to answer a prompt: the open session stores
    // its unsaved edits with its capture now and lets its window close
    // without asking. Returns once that is done.
    void endForTermination() { Q_EMIT terminating(); }

Q_SIGNALS:
    // The open state or the hand-off changed.
    void changed();
    // See endForTermination(); handled on the spot, on the main thread.
    void terminating();
};
