#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// A top-level window of the shell, found again by its identifier (the
// object name). A close by the user asks `shouldClose` first; every close
// runs `willClose` once. A close the application makes itself
// (`closeFromApp`) does not ask.
class ShellWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShellWindow(const QString &identifier, QWidget *parent = nullptr);

    QString identifier() const { return objectName(); }
    // True once a window that is released on close has closed: it only waits
    // for deletion and is no longer found.
    bool isReleased() const { return m_released; }

    std::function<bool()> shouldClose;
    std::function<void()> willClose;

    void closeFromApp();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_appClose = false;
    bool m_released = false;
};
