/*
 * Takes an incoming link through parsing, a question if this application did not start the
 * sign-in, the token exchange and a shared last step that stores the key or reports the failure.
 * Each link with a usable token raises m_generation before anything else happens, and answers that
 * come back later compare their own copy with it. Nothing here blocks: the question and the
 * exchange both reply through callbacks, so these must cope with a newer link or a destroyed
 * object.
 */
#include "app/SignInHandoff.h"

#include "ui/DialogIcon.h"

#include "app/SignInLink.h"
#include "core/PendingSignIn.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

SignInHandoff::SignInHandoff(SettingsModel &settings, UserNotifier &notifier, PendingSignIn &pending, QObject *parent)
    : QObject(parent), m_settings(settings), m_notifier(notifier), m_pending(pending) {}

void SignInHandoff::handleIncomingURL(const QString &text) {
    // The link is never logged: it carries the token.
    const SignInLink link = SignInLink::parse(text);
    // Text of the first two kinds leaves before the counter rises, so it neither voids an open
    // question nor uses up the pending sign-in.
    switch (link.kind) {
        case SignInLink::Kind::other:
            return;
        case SignInLink::Kind::malformed:
            logg(LogArea::app, QStringLiteral("sign-in hand-off: URL missing a well-formed token"));
            return;
        case SignInLink::Kind::token:
            break;
    }
    // Raised before both branches, as each copies the value. A question opened at 1 is dropped if
    // a second link has made it 2 by the time the user answers.
    ++m_generation;
    if (m_pending.consume()) {
        exchangeToken(link.token);
    } else {
        askThenExchange(link.token);
    }
}

void SignInHandoff::askThenExchange(const QString &token) {
    logg(LogArea::app, QStringLiteral("sign-in hand-off: link without a sign-in from this app, asking first"));
    const quint64 generation = m_generation;
    // Becomes null when the object is destroyed, so the answer must test it before it reads
    // m_generation.
    QPointer<SignInHandoff> self(this);
    auto answer = [self, generation, token](bool connect) {
        if (!self || generation != self->m_generation) return;  // a newer link took over
        if (!connect) {
            logg(LogArea::app, QStringLiteral("sign-in hand-off: declined by the user"));
            Q_EMIT self->declined();
            return;
        }
        self->exchangeToken(token);
    };
    if (askToConnect) {
        askToConnect(answer);
    } else {
        askWithDialog(answer);
    }
}

void SignInHandoff::askWithDialog(std::function<void(bool)> answer) {
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Connect a Quibra account?"),
                        QStringLiteral("A sign-in link asked Quibra to connect an account."), QMessageBox::NoButton);
    box->setInformativeText(
        QStringLiteral("Connect it only if you just signed in to Quibra in your browser. Your uploads will go to "
                       "that account."));
    DialogIcon::set(*box, QMessageBox::Warning);
    // The box has no parent, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton *connectButton = box->addButton(QStringLiteral("Connect Account"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Enter and Escape both land on Cancel, so connecting takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, connectButton, answer = std::move(answer)] {
        answer(box->clickedButton() == connectButton);
    });
    // Returns at once: the answer arrives after this method has ended, which is why the callback
    // owns its copy of the token.
    box->open();
    box->raise();
    box->activateWindow();
}

void SignInHandoff::exchangeToken(const QString &token) {
    logg(LogArea::app, QStringLiteral("sign-in hand-off: exchanging token"));
    // Only the newest exchange may change the account or tell the user.
    m_exchange.cancel();
    // Raised before the address is checked, because a missing address also ends in finish(), which
    // lowers it again.
    m_settings.setIsConnectingAccount(true);
    if (openSettings) openSettings(QStringLiteral("account"));

    const QString base = m_settings.store().value(QLatin1String(kServiceBaseURLKey)).toString();
    const std::optional<QUrl> endpoint = TokenExchange::endpointURL(base);
    if (!endpoint) {
        // Later, like any other outcome, so the window shows the progress first.
        const quint64 generation = m_generation;
        // With this object as the context, Qt drops the queued call if the object is destroyed
        // first, so no QPointer is needed here.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation) finish({std::nullopt, QStringLiteral("settings:noServiceAddress")});
            },
            Qt::QueuedConnection);
        return;
    }
    QPointer<SignInHandoff> self(this);
    m_exchange.start(*endpoint, token, [self](TokenExchange::Outcome outcome) {
        if (self) self->finish(outcome);
    });
}

// Success is decided by the presence of a key alone. The signal goes out last, so a directly
// connected receiver finds the flag lowered and the key already handed to the settings.
void SignInHandoff::finish(const TokenExchange::Outcome &outcome) {
    m_settings.setIsConnectingAccount(false);
    const bool sound = m_settings.notificationSoundsEnabled();
    if (outcome.apiKey) {
        m_settings.setLicenseKey(*outcome.apiKey);
        logg(LogArea::app, QStringLiteral("sign-in hand-off: account connected"));
        m_notifier.send(QStringLiteral("Signed in ✓"), QStringLiteral("Your Quibra account is connected."), sound,
                        false);
    } else {
        logg(LogArea::app, QStringLiteral("sign-in hand-off: token exchange failed — ") + outcome.failure);
        m_notifier.send(QStringLiteral("Sign-in didn't complete"),
                        QStringLiteral("Please try again, or paste your API key in Preferences → Account."), sound,
                        false);
    }
    Q_EMIT exchangeFinished(outcome.apiKey.has_value());
}
