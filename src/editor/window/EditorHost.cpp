/*
 * Ties one editing session together: the host builds the model from the hand-off, the output
 * actions over itself, and the view over the model and those actions. While shown it lends the
 * session a close hook. An export goes from a snapshot on the main thread to a worker and back
 * through the main event loop, with termination able to take it early. Stores to the vault are
 * numbered, so that an older answer does not replace a newer one. A retired host stays in memory
 * for a while but leaves the session alone.
 */
#include "editor/window/EditorHost.h"

#include "editor/model/EditorCanvas.h"
#include "editor/window/EditorCanvasArea.h"

#include "editor/model/EditorExport.h"
#include "editor/model/EditorModel.h"
#include "editor/model/ToolStyleStore.h"
#include "editor/window/EditorOutputActions.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorVault.h"
#include "support/AppLog.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>

// An export drawn on a worker, its result kept where the main thread can
// wait for it; `taken` once termination used it instead of its `then`.
struct EditorHost::ExportUnderWay {
    // Set before the worker starts and used to find the export that shows given edits.
    EditorEdits edits;
    // Guards `result`, which the worker writes; `taken` is used on the main thread only.
    std::mutex mutex;
    std::condition_variable drawn;
    std::optional<EditorExport::Result> result;
    bool taken = false;
};

EditorHost::EditorHost(const EditorSession::Handoff &handoff, EditorSession &session, EditorServices &services,
                       const EditorViewParts &parts, QWidget *parent)
    : QWidget(parent),
      m_session(session),
      m_services(services),
      m_model(std::make_unique<EditorModel>(handoff.image, handoff.edits, ToolStyleStore(services.styleSettings))),
      m_isScrollSnip(handoff.isScrollSnip),
      m_recordID(handoff.recordID),
      m_handoffID(handoff.id) {
    // Edits that came with the record are what it holds until they change.
    if (handoff.edits && m_recordID && m_model->hasEdits()) m_storedEdits = m_model->edits();
    // The lambdas below keep a bare pointer to these actions, which is valid because the
    // destructor deletes the view before the members go.
    m_actions = std::make_unique<EditorOutputActions>(*this, services);
    EditorOutputActions *a = m_actions.get();
    EditorActions actions{[a] { a->saveSnip(); }, [a] { a->copySnip(); },   [a] { a->copyTextInSnip(); },
                          [a] { a->pinSnip(); },  [a] { a->uploadSnip(); }, [a] { a->close(); }};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new EditorView(*m_model, std::move(actions), parts, this);
    layout->addWidget(m_view);
    connect(&session, &EditorSession::terminating, this, [this] {
        if (m_retired) return;
        // Layers still drawing would run on into the program's exit.
        m_view->canvasArea()->canvas()->endBackgroundDrawing();
        m_actions->storeOnTermination();
        // Stored or not, nothing may hold the quit up now.
        m_session.setShouldClose(nullptr);
    });
}

// Left to QWidget, the child view would be deleted only after the members, the model among them,
// were gone.
EditorHost::~EditorHost() {
    // The view goes first: it refers to the model.
    delete m_view;
    m_view = nullptr;
    if (!m_retired) m_session.setShouldClose(nullptr);
}

void EditorHost::retire() {
    if (m_retired) return;
    m_session.setShouldClose(nullptr);
    // Set before hide(), so that the hideEvent() it causes no longer touches the session.
    m_retired = true;
    m_actions->sessionEnded();
    hide();
}

// Runs on each show, so a host that was hidden and comes back installs its hook again.
void EditorHost::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_retired) return;
    m_session.setShouldClose([this] { return m_actions->confirmDiscardOrSave(); });
    m_model->eyedropper().setCompositeProvider([this](const QPoint &pixel) { return compositePixel(pixel); });
}

void EditorHost::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Minimising hides the window too; only a real removal drops the hook.
    if (!event->spontaneous() && !m_retired) m_session.setShouldClose(nullptr);
}

QImage EditorHost::renderImage() {
    return EditorExport::renderImage(*m_model);
}

// The model is read here, on the main thread; the worker sees only the prepared job, so the user
// can go on editing meanwhile.
void EditorHost::renderImageThen(Rendered then) {
    auto job = std::make_shared<const EditorExport::Job>(EditorExport::prepare(*m_model));
    auto underWay = std::make_shared<ExportUnderWay>();
    underWay->edits = job->edits;
    m_exports.push_back(underWay);
    QPointer<EditorHost> self(this);
    WorkerPool::start([self, job, underWay, then = std::move(then)]() mutable {
        EditorExport::Result result = EditorExport::render(*job);
        {
            // Locked only to hand over the result, not during the drawing, so a waiting main
            // thread can keep to its time limit.
            std::lock_guard lock(underWay->mutex);
            underWay->result = std::move(result);
        }
        underWay->drawn.notify_all();
        // Posted to the application rather than the host, because the host may be gone by then;
        // `self` is tested only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, job, underWay, then = std::move(then)] {
                if (self) std::erase(self->m_exports, underWay);
                if (underWay->taken) return;  // stored at termination already
                if (!self || self->m_retired) {
                    logg(LogArea::export_, QStringLiteral("editor closed while its image was drawn \u2014 dropped"));
                    return;
                }
                // The canvas shows the patches the export made, where they
                // still match.
                self->m_model->redactions().adopt(underWay->result->patches);
                // Passes the edits the job was made from, as the model may have changed since.
                then(underWay->result->image, job->edits);
            },
            Qt::QueuedConnection);
    });
}

// Searches from the newest export back. The first match decides: if it is not drawn within
// `bound`, older ones are not tried.
std::optional<QImage> EditorHost::takeExportUnderWay(const EditorEdits &edits, std::chrono::milliseconds bound) {
    for (auto it = m_exports.rbegin(); it != m_exports.rend(); ++it) {
        ExportUnderWay &underWay = **it;
        if (underWay.taken || !(underWay.edits == edits)) continue;
        std::unique_lock lock(underWay.mutex);
        // Waiting releases the mutex so the worker can store its result; a result already there
        // returns at once.
        if (!underWay.drawn.wait_for(lock, bound, [&underWay] { return underWay.result.has_value(); })) {
            return std::nullopt;
        }
        // The queued delivery may still run later; this makes it return before calling `then`.
        underWay.taken = true;
        return underWay.result->image;
    }
    return std::nullopt;
}

std::optional<QImage> EditorHost::compositePixel(const QPoint &pixel) const {
    return EditorExport::compositePixel(*m_model, pixel);
}

bool EditorHost::persistEdits(const QImage &flattened) {
    return persistEdits(m_model->edits(), flattened);
}

bool EditorHost::persistEdits(const EditorEdits &edits, const QImage &flattened) {
    if (!m_recordID) {
        logg(LogArea::history, QStringLiteral("no vault record for this session \u2014 edits not persisted"));
        return true;
    }
    // Numbered before the save starts, so numbers follow the order of asking, shared with
    // persistEditsThen().
    const quint64 sequence = ++m_storeSequence;
    const bool stored = m_services.vault.saveEdits(edits, flattened, *m_recordID);
    if (stored) noteStored(edits, sequence);
    return stored;
}

void EditorHost::persistEditsThen(const EditorEdits &edits, const QImage &flattened,
                                  std::function<void(bool stored)> done) {
    if (!m_recordID) {
        logg(LogArea::history, QStringLiteral("no vault record for this session \u2014 edits not persisted"));
        // Without a record the answer comes before this method returns, so callers must be ready
        // for `done` at once.
        done(true);
        return;
    }
    const quint64 sequence = ++m_storeSequence;
    // Listed until the answer arrives, which is what editsAreBeingStored() looks through.
    m_storing.emplace_back(sequence, edits);
    QPointer<EditorHost> self(this);
    m_services.vault.saveEditsThen(
        edits, flattened, *m_recordID, [self, edits, sequence, done = std::move(done)](bool stored) {
            if (self) {
                std::erase_if(self->m_storing, [sequence](const auto &s) { return s.first == sequence; });
                if (stored) self->noteStored(edits, sequence);
            }
            done(stored);
        });
}

void EditorHost::noteStored(const EditorEdits &edits, quint64 sequence) {
    // If store 2 answers before store 1, the late answer has 1 < 2 and is ignored.
    if (sequence < m_storedSequence) return;
    m_storedSequence = sequence;
    m_storedEdits = edits;
}

// Compares contents rather than a changed flag, so undoing back to the stored state counts as
// stored again. False without a record or when its edits are unknown.
bool EditorHost::editsAreStored() const {
    return m_recordID && m_storedEdits && *m_storedEdits == m_model->edits();
}

bool EditorHost::editsAreBeingStored(const EditorEdits &edits) const {
    return std::any_of(m_storing.begin(), m_storing.end(), [&edits](const auto &s) { return s.second == edits; });
}

// Setting the id the host already has keeps what is known about its stored edits.
void EditorHost::setRecordID(const std::optional<QUuid> &id) {
    // Another record holds none of this document's edits yet.
    if (id != m_recordID) {
        m_storedEdits.reset();
        // Stores still under way went to the other record.
        m_storedSequence = m_storeSequence;
        m_storing.clear();
    }
    m_recordID = id;
}

void EditorHost::closeEditor(bool) {
    if (m_retired) return;
    // The hook goes before the window is closed, so closing does not ask about the edits.
    m_session.setShouldClose(nullptr);
    m_session.setEditorOpen(false);
    m_session.closeEditorWindow();
}
