#pragma once

#include "windows/preferences/AccountPages.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The first-run guide's greeting: the brand tile, the welcome and what
// comes next, centred.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent = nullptr);
};

// The account step: signing in through the browser (or creating an
// account), or, once a key is stored, the connected card.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    AccountPage(AccountPages pages, std::function<void(const QUrl &)> openUrl, QWidget *parent = nullptr);

    void update(bool signedIn);
    QWidget *connectedCard() const { return m_connected; }
    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *registerLink() const { return m_register; }
    QWidget *registrationLine() const { return m_registration; }

private:
    QWidget *buildConnectedCard();

    AccountPages m_pages;
    std::function<void(const QUrl &)> m_openUrl;
    QWidget *m_connected = nullptr;
    QPushButton *m_signIn = nullptr;
    QLabel *m_unavailable = nullptr;
    QWidget *m_registration = nullptr;
    QPushButton *m_register = nullptr;
};

// The closing summary: whether screen capture works and the account is
// connected, and where Quibra lives from now on.
class DonePage : public QWidget {
    Q_OBJECT
public:
    explicit DonePage(QWidget *parent = nullptr);

    void update(bool screenCaptureGranted, bool signedIn);
    QLabel *statusSymbol() const { return m_status; }
    QLabel *screenLine() const { return m_screenText; }
    QLabel *accountLine() const { return m_accountText; }
    QLabel *screenMark() const { return m_screenMark; }
    QLabel *accountMark() const { return m_accountMark; }

private:
    QLabel *m_status = nullptr;
    QLabel *m_screenMark = nullptr;
    QLabel *m_screenText = nullptr;
    QLabel *m_accountMark = nullptr;
    QLabel *m_accountText = nullptr;
};

// One dot per step, the current one in the accent colour.
class StepDots : public QWidget {
    Q_OBJECT
public:
    StepDots(int count, QWidget *parent = nullptr);
    void setCurrent(int index);
    int current() const { return m_current; }
    int count() const { return m_count; }
    QColor dotColor(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current = 0;
};
