#pragma once

#include <QPlainTextEdit>

// The box a text annotation is typed into on the canvas: multi-line, no
// frame, no background. It shows one to eight lines, growing with the text,
// and scrolls (following the cursor) past eight. Return submits
// (Shift+Return starts a new line), Escape cancels, and losing the keyboard
// focus is reported.
class InlineTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit InlineTextField(QWidget *parent = nullptr);

    static constexpr int kMaxVisibleLines = 8;

    // Space above the first line, so the text sits where the canvas draws it.
    void setTopMargin(int pixels) { setViewportMargins(0, pixels, 0, 0); }
    int topMargin() const { return viewportMargins().top(); }
    // The laid-out lines of the text at the field's current width and font
    // (wrapped lines count); at least 1.
    int textLineCount() const;
    // How many lines the field shows for `lines` lines of text: 1 to 8.
    static int visibleLineCount(int lines);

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
