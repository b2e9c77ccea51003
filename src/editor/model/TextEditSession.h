#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class EditorModel;

// Typing into one text annotation in place on the canvas. While a box is
// open its annotation is selected; committing keeps it re-fitted to its text,
// or removes it when the text is only white space.
class TextEditSession : public QObject {
    Q_OBJECT

public:
    explicit TextEditSession(EditorModel &model, QObject *parent = nullptr);

    // Opens the box of `id`, committing any other first. With `snapshot` the
    // typing becomes one undo step of its own.
    void begin(const QUuid &id, bool snapshot);
    void commit(bool deselect);
    QString text(const QUuid &id) const;
    void setText(const QUuid &id, const QString &text);
    std::optional<QUuid> editingTextID() const { return m_editingTextID; }
    // Keyboard focus of the text box: moving it away from the open box
    // commits it.
    std::optional<QUuid> focusedText() const { return m_focusedText; }
    void setFocusedText(std::optional<QUuid> id);

Q_SIGNALS:
    // The open box or its focus changed.
    void changed();
    // The open text box wants keyboard focus (asked once it exists).
    void textFocusRequested(const QUuid &id);

private:
    EditorModel &m_model;
    std::optional<QUuid> m_editingTextID;
    std::optional<QUuid> m_focusedText;
};
