#pragma once

#include "windows/preferences/PreferencesServices.h"

#include <QWidget>

class AccountKeyField;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The Account tab: one card chosen by the settings — finishing a browser
// sign-in, the stored key (masked, revealed on request, copied, signed out),
// or signing in (in the browser, or by pasting a key).
//
// The key is written only to the settings' licenseKey, whose setter keeps it
// in the secret store; it reaches the clipboard only when the user asks,
// marked as a secret so clipboard managers leave it out of their history.
class AccountSettingsSection : public QWidget {
    Q_OBJECT
public:
    enum class Card { connecting, signedIn, signedOut };

    explicit AccountSettingsSection(const PreferencesServices &services, QWidget *parent = nullptr);

    Card card() const;
    QString keyText() const;
    bool isKeyVisible() const { return m_keyVisible; }
    bool didCopy() const { return m_didCopy; }
    QString draftKey() const;
    void setDraftKey(const QString &text);
    bool showManualEntry() const { return m_showManualEntry; }
    void setShowManualEntry(bool show);
    QString manualKeyMessage() const;

    void copyKey();
    void toggleKeyVisible();
    void signOut();
    void saveManualKey();
    void signIn();

    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *saveKeyButton() const { return m_saveKey; }
    QLineEdit *manualField() const { return m_manualField; }
    QToolButton *copyButton() const { return m_copy; }

    static constexpr int kCopiedMs = 1600;

private:
    QWidget *buildConnectingCard();
    QWidget *buildSignedInCard();
    QWidget *buildSignedOutCard();
    void update();
    void updateKeyViews();

    const PreferencesServices &m_services;
    bool m_keyVisible = false;
    bool m_didCopy = false;
    bool m_showManualEntry = false;
    QStackedWidget *m_cards = nullptr;
    AccountKeyField *m_key = nullptr;
    QToolButton *m_reveal = nullptr;
    QToolButton *m_copy = nullptr;
    QPushButton *m_signIn = nullptr;
    QPushButton *m_disclosure = nullptr;
    QWidget *m_manualEntry = nullptr;
    QLineEdit *m_manualField = nullptr;
    QToolButton *m_manualReveal = nullptr;
    QPushButton *m_saveKey = nullptr;
    QLabel *m_manualMessage = nullptr;
};
