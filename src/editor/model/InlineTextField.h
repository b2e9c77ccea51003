#pragma once

#include <QPlainTextEdit>

// The box a text annotation is typed into on the canvas: multi-line, no
// frame, no background. Return submits (Shift+Return starts a new line),
// Escape cancels, and losing the keyboard focus is reported.
class InlineTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit InlineTextField(QWidget *parent = nullptr);

    // Space above the first line, so the text sits where the canvas draws it.
    void setTopMargin(int pixels) { setViewportMargins(0, pixels, 0, 0); }

Q_SIGNALS:
    void submitted();
    void cancelled();
    void focusGained();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
