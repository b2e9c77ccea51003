#pragma once

#include <QWidget>

class VaultRoundButton;

// A full-window layer over the vault window: black at 0.94 over
// everything, a close button in the top trailing corner ("Close (Esc)"),
// and Escape to close. It follows its parent's size. Subclasses place
// their content in contentArea().
class ExpandedOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ExpandedOverlay(QWidget *parent);

    VaultRoundButton *closeButton() const { return m_close; }
    // Shows the overlay over the whole parent and takes the keyboard.
    void present();

Q_SIGNALS:
    // The user closed it (button or Escape); the owner removes it.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The space inside the given inset, for subclasses' layouts.
    QRect contentArea(int inset) const { return rect().adjusted(inset, inset, -inset, -inset); }
    virtual void layoutContent() {}

private:
    VaultRoundButton *m_close;
};
