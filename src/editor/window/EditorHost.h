#pragma once

#include "editor/window/EditorSession.h"
#include "editor/window/EditorView.h"

#include "editor/model/EditorEdits.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EditorModel;
class EditorOutputActions;
struct EditorServices;

// One editing session on screen: it owns the document model, shows the
// editor view with the six actions, installs the close hook and the
// eyedropper's composite while shown, and provides what the output actions
// are made of: the flattened image, the stored edits and the end of the
// session.
class EditorHost : public QWidget {
    Q_OBJECT
public:
    EditorHost(const EditorSession::Handoff &handoff, EditorSession &session, EditorServices &services,
               const EditorViewParts &parts = {}, QWidget *parent = nullptr);
    ~EditorHost() override;

    EditorModel &model() const { return *m_model; }
    EditorView *view() const { return m_view; }
    EditorOutputActions &actions() const { return *m_actions; }
    bool isScrollSnip() const { return m_isScrollSnip; }
    void setScrollSnip(bool value) { m_isScrollSnip = value; }
    std::optional<QUuid> recordID() const { return m_recordID; }
    void setRecordID(const std::optional<QUuid> &id);
    quint64 handoffID() const { return m_handoffID; }

    // The export image: the un-applied crop committed, redactions rendered,
    // annotations drawn, framed to the crop, at the source's pixel density.
    QImage renderImage();
    // The same image drawn on a worker from the document as it is now, the
    // window answering meanwhile: `then` gets it on the main thread with the
    // edits it shows, unless the session ended in between.
    using Rendered = std::function<void(const QImage &flattened, const EditorEdits &edits)>;
    void renderImageThen(Rendered then);
    // At termination, where no event loop runs to deliver it: the image of
    // an export under way that shows exactly `edits`, waited for at most
    // `bound`; its `then` will not run. None when there is no such export or
    // it did not finish in time.
    std::optional<QImage> takeExportUnderWay(const EditorEdits &edits, std::chrono::milliseconds bound);
    // A pixel of the whole image with its annotations at one pixel per
    // point, without the crop: what the eyedropper samples.
    std::optional<QImage> compositePixel(const QPoint &pixel) const;
    // Stores the edits and `flattened` with the session's record; true when
    // stored, or when there is no record to store them with (logged).
    bool persistEdits(const QImage &flattened);
    bool persistEdits(const EditorEdits &edits, const QImage &flattened);
    // The same store with the vault's file work on a worker: `done` gets the
    // answer on the main thread, even when the host went meanwhile (it must
    // check for itself whether there is still an editor to act on).
    void persistEditsThen(const EditorEdits &edits, const QImage &flattened, std::function<void(bool stored)> done);
    // True when the record already holds exactly the document's edits: they
    // came with the hand-off or were stored since, and nothing changed after.
    bool editsAreStored() const;
    // True while a store of exactly `edits` was asked for and not answered.
    bool editsAreBeingStored(const EditorEdits &edits) const;
    // Ends the session and closes the editor window without asking.
    void closeEditor(bool alreadyCommitted);
    // The session moved on: drop the close hook, leave the screen, and touch
    // the session no more (the host is deleted later, once the action that
    // may have ended the session has returned).
    void retire();
    bool isRetired() const { return m_retired; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct ExportUnderWay;
    void noteStored(const EditorEdits &edits, quint64 sequence);

    EditorSession &m_session;
    EditorServices &m_services;
    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<EditorOutputActions> m_actions;
    EditorView *m_view = nullptr;
    bool m_isScrollSnip;
    std::optional<QUuid> m_recordID;
    // The edits the record holds, as last read or stored; none when unknown.
    std::optional<EditorEdits> m_storedEdits;
    // Stores are numbered as asked for: an answer that comes after a later
    // store's does not change m_storedEdits.
    quint64 m_storeSequence = 0;
    quint64 m_storedSequence = 0;
    // Stores asked for and not answered yet, by sequence.
    std::vector<std::pair<quint64, EditorEdits>> m_storing;
    // Exports being drawn on workers, oldest first.
    std::vector<std::shared_ptr<ExportUnderWay>> m_exports;
    quint64 m_handoffID;
    bool m_retired = false;
};
