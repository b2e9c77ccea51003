#pragma once

#include "editor/model/Annotation.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

// The annotations of one document in drawing order (the last on top) and the
// selection, with the edits made to them. Text annotations are re-fitted to
// their text after each change of it, bounded by the image width.
//
// add, deleteSelected, duplicateSelected, bringForward and sendBackward are
// undo steps of their own: they call the checkpoint hook first. Every other
// change leaves the checkpoint to its caller.
class AnnotationList : public QObject {
    Q_OBJECT

public:
    // How far a duplicate lands from its original, right and down.
    static constexpr double kDuplicateOffset = 18.0;

    explicit AnnotationList(double imageWidth, QObject *parent = nullptr);

    // Called before each change that is an undo step of its own.
    void setCheckpoint(std::function<void()> checkpoint) { m_checkpoint = std::move(checkpoint); }
    // Called after every change of the list, once its observers were told.
    void setAfterChange(std::function<void()> afterChange) { m_afterChange = std::move(afterChange); }

    const QList<Annotation> &items() const { return m_items; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    // The first annotation with the selected id.
    std::optional<Annotation> selected() const;
    // The first annotation with this id.
    std::optional<Annotation> find(const QUuid &id) const;

    // Replaces the whole list, as restoring saved edits or an undo step does.
    void replace(QList<Annotation> annotations);
    void add(const Annotation &annotation);
    void updateSelected(const std::function<void(Annotation &)> &mutation);
    // The same for the annotation with this id, selected or not.
    void updateAnnotation(const QUuid &id, const std::function<void(Annotation &)> &mutation);
    // Removes every annotation with this id, clearing the selection when it
    // was one of them.
    void removeAnnotation(const QUuid &id);
    void updateText(const QUuid &id, const QString &text);
    void fitTextAnnotation(const QUuid &id);
    // Gives the selected annotation `style` (a text box is re-fitted).
    void applyStyleToSelected(const ToolStyle &style);
    void deleteSelected();
    void duplicateSelected();
    void bringForward();
    void sendBackward();
    // One more than the largest counter number; 1 without counters.
    int64_t nextCounterNumber() const;

Q_SIGNALS:
    void annotationsChanged();
    void selectionChanged();

private:
    void publish(QList<Annotation> annotations);
    void checkpoint();
    void fitIfText(Annotation &a) const;
    int indexOfSelected() const;
    int indexOfText(const QUuid &id) const;

    double m_imageWidth;
    QList<Annotation> m_items;
    std::optional<QUuid> m_selectedID;
    std::function<void()> m_checkpoint;
    std::function<void()> m_afterChange;
};
