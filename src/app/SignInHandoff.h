#pragma once

#include "cloud/TokenExchange.h"

#include <QObject>
#include <QString>

#include <functional>

class PendingSignIn;
class SettingsModel;
class UserNotifier;

// The browser's half of signing in: the service's page opens a
// quibra://auth?token=… link, and the application trades the one-time token
// for the account's API key, stores it and tells the user how it went.
//
// Only a link answering a sign-in started from the application is traded at
// once. Any other one may come from a page or program that wants the user's
// uploads to land in its own account, so the user is asked first. Neither
// the token nor the key is ever logged. Main thread only.
class SignInHandoff : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kServiceBaseURLKey = "serviceBaseURL";

    SignInHandoff(SettingsModel &settings, UserNotifier &notifier, PendingSignIn &pending, QObject *parent = nullptr);

    // Opens the preferences window at a tab ("account").
    std::function<void(const QString &tab)> openSettings;
    // Asks whether to connect the account of a link nobody asked for, and
    // answers later through the callback. Without it a dialog asks.
    std::function<void(std::function<void(bool)>)> askToConnect;

    TokenExchange &exchange() { return m_exchange; }

    // A link handed to the application.
    void handleIncomingURL(const QString &text);

Q_SIGNALS:
    // An exchange ended (connected or not); for tests and the windows.
    void exchangeFinished(bool connected);
    // The user declined to connect an account nobody asked for.
    void declined();

private:
    void askThenExchange(const QString &token);
    void exchangeToken(const QString &token);
    void finish(const TokenExchange::Outcome &outcome);
    void askWithDialog(std::function<void(bool)> answer);

    SettingsModel &m_settings;
    UserNotifier &m_notifier;
    PendingSignIn &m_pending;
    TokenExchange m_exchange;
    // Counts the links; a question or exchange about an older one no longer
    // changes anything.
    quint64 m_generation = 0;
};
