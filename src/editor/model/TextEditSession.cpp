/*
 * Runs at most one in-place typing session over the model's annotation list. begin() finishes any
 * other open box, optionally opens an undo step, selects the annotation and asks for focus from
 * the event loop. commit() removes or re-fits the annotation and then clears both ids, and
 * setFocusedText() commits when focus leaves the open box.
 */
#include "editor/model/TextEditSession.h"

#include "editor/model/EditorModel.h"

TextEditSession::TextEditSession(EditorModel &model, QObject *parent) : QObject(parent), m_model(model) {}

QString TextEditSession::text(const QUuid &id) const {
    const auto a = m_model.annotationList().find(id);
    // An id that is not in the list reads as an empty string.
    return a ? a->text : QString();
}

void TextEditSession::setText(const QUuid &id, const QString &text) {
    m_model.annotationList().updateText(id, text);
}

void TextEditSession::begin(const QUuid &id, bool snapshot) {
    if (m_editingTextID == id) return;
    // The other box is finished before the new undo step begins.
    if (m_editingTextID) commit(true);
    if (snapshot) m_model.history().beginChange();  // one undo reverts the whole typing
    m_editingTextID = id;
    m_model.annotationList().setSelectedID(id);
    // Focus once the box exists: the widget builds it on this change.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // By the time this queued call runs, the session may have been committed or moved to
            // another box; focus is then left alone.
            if (m_editingTextID != id) return;
            setFocusedText(id);
            Q_EMIT textFocusRequested(id);
        },
        Qt::QueuedConnection);
    Q_EMIT changed();
}

void TextEditSession::commit(bool deselect) {
    if (m_editingTextID) {
        const QUuid id = *m_editingTextID;
        AnnotationList &list = m_model.annotationList();
        if (const auto a = list.find(id)) {
            if (a->text.trimmed().isEmpty()) {
                list.removeAnnotation(id);  // also clears the selection
            } else {
                list.fitTextAnnotation(id);  // the stored text keeps its white space
                if (deselect && list.selectedID() == id) list.setSelectedID(std::nullopt);
            }
        }
    }
    m_editingTextID.reset();
    m_focusedText.reset();
    Q_EMIT changed();
}

void TextEditSession::setFocusedText(std::optional<QUuid> id) {
    const auto lost = m_focusedText;
    if (lost == id) return;
    m_focusedText = id;
    // Passing false leaves the selection as it is when the text is kept.
    if (lost && m_editingTextID == lost) commit(false);
}
