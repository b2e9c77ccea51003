/*
 * Builds three cards once and keeps them for the widget's life. update() picks the card from the
 * settings, and updateKeyViews() brings the key fields, icons and manual entry into line with the
 * flags held here. The settings own the key: this widget writes it through setLicenseKey() and
 * hears of changes through the model's signals, so a key pasted here and one stored elsewhere
 * reach the cards the same way. The reveal, copy and disclosure flags live in the widget alone.
 * The services are kept by reference and must outlive it.
 */
#include "windows/preferences/AccountSettingsSection.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "core/PendingSignIn.h"
#include "core/SettingsModel.h"
#include "windows/preferences/AccountKey.h"
#include "windows/preferences/AccountKeyField.h"
#include "windows/preferences/SettingsCard.h"
#include "windows/preferences/SettingsStyle.h"
#include "windows/preferences/SignInButtonLabel.h"
#include "ui/LiteralText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The help text doubles as the name for screen readers, since the button has no text of its own.
// The icon is left to updateKeyViews(), which changes it with the state.
QToolButton *symbolButton(const QString &help) {
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// Hands back two things: the padded body as the return value and its layout through `layout`,
// which must point to a variable of the caller's. The body owns the layout, so the caller adds to
// it but does not delete it.
QWidget *cardBody(QVBoxLayout **layout, int spacing) {
    auto *body = new QWidget;
    *layout = new QVBoxLayout(body);
    (*layout)->setContentsMargins(14, 14, 14, 14);
    (*layout)->setSpacing(spacing);
    return body;
}

}  // namespace

AccountSettingsSection::AccountSettingsSection(const PreferencesServices &services, QWidget *parent)
    : QWidget(parent), m_services(services) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto *card = new SettingsCard(QStringLiteral("Account"));
    m_cards = new QStackedWidget;
    // The pages go in in the order of the Card enum, because update() uses the enum's number as
    // the page index: connecting 0, signedIn 1, signedOut 2. The three are built before the draft
    // gets its text, because that text change runs updateKeyViews(), which reaches into both the
    // signed-in and the signed-out card.
    m_cards->addWidget(buildConnectingCard());
    m_cards->addWidget(buildSignedInCard());
    m_cards->addWidget(buildSignedOutCard());
    card->addWidget(m_cards);
    layout->addWidget(card);

    // The draft starts as the stored key each time the tab is shown.
    m_manualField->setText(services.settings.licenseKey());
    connect(&services.settings, &SettingsModel::licenseKeyChanged, this, &AccountSettingsSection::update);
    connect(&services.settings, &SettingsModel::isConnectingAccountChanged, this, &AccountSettingsSection::update);
    // The settings send no signal for the state they are already in, so the first card is chosen
    // by hand.
    update();
}

// Keeps no widget in a member: nothing on this card changes while it shows, and update() switches
// away from it once the settings stop connecting.
QWidget *AccountSettingsSection::buildConnectingCard() {
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(13);
    auto *busy = new QProgressBar;
    // A range of 0 to 0 puts QProgressBar in its busy state, moving without a percentage, as the
    // length of a browser sign-in can't be known.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(60, 6);
    row->addWidget(busy, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsStyle::label(QStringLiteral("Finishing sign-in…"), PaintKit::pixelFont(14, QFont::Bold),
                                          PaintKit::textColor(palette())));
    texts->addWidget(SettingsStyle::label(QStringLiteral("Connecting your Quibra account from the browser."),
                                          PaintKit::pixelFont(11.5, QFont::Medium),
                                          SettingsStyle::secondary(palette())));
    row->addLayout(texts, 1);
    return body;
}

// The key field and both icon buttons are left blank here. updateKeyViews() fills them, so it has
// to run before the card is of use.
QWidget *AccountSettingsSection::buildSignedInCard() {
    QVBoxLayout *layout = nullptr;
    QWidget *body = cardBody(&layout, 14);
    auto *block = new QVBoxLayout;
    block->setSpacing(6);
    block->addWidget(SettingsStyle::label(QStringLiteral("API KEY"), PaintKit::pixelFont(9.5, QFont::Bold),
                                          SettingsStyle::secondary(palette())));
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_key = new AccountKeyField;
    PaintKit::setTextColor(m_key, PaintKit::textColor(palette()));
    keyRow->addWidget(m_key, 1);
    m_reveal = symbolButton(QStringLiteral("Reveal key"));
    connect(m_reveal, &QToolButton::clicked, this, &AccountSettingsSection::toggleKeyVisible);
    keyRow->addWidget(m_reveal);
    m_copy = symbolButton(QStringLiteral("Copy key"));
    connect(m_copy, &QToolButton::clicked, this, &AccountSettingsSection::copyKey);
    keyRow->addWidget(m_copy);
    block->addLayout(keyRow);
    layout->addLayout(block);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *signOut = new QPushButton(QStringLiteral("Sign Out"));
    signOut->setObjectName(QStringLiteral("signOut"));
    PaintKit::setTextColor(signOut, PaintKit::destructiveText(palette()));
    connect(signOut, &QPushButton::clicked, this, &AccountSettingsSection::signOut);
    buttons->addWidget(signOut);
    auto *dashboard = new QPushButton(QStringLiteral("Open Dashboard"));
    dashboard->setEnabled(m_services.accountPages.dashboard.has_value());
    if (!dashboard->isEnabled()) dashboard->setToolTip(m_services.accountPages.unavailableReason);
    connect(dashboard, &QPushButton::clicked, this, [this] {
        // The page is tested again before it is dereferenced, since reading an empty optional is
        // undefined behaviour.
        if (m_services.accountPages.dashboard) m_services.openUrl(*m_services.accountPages.dashboard);
    });
    buttons->addWidget(dashboard);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return body;
}

// Offers both ways in: the browser button and, folded away, the pasted key. The manual widgets are
// members because saveManualKey(), signOut() and updateKeyViews() work on them later.
QWidget *AccountSettingsSection::buildSignedOutCard() {
    QVBoxLayout *layout = nullptr;
    QWidget *body = cardBody(&layout, 14);
    const AccountPages &pages = m_services.accountPages;

    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(SettingsStyle::label(QStringLiteral("Connect your Quibra account"),
                                           PaintKit::pixelFont(14, QFont::Bold), PaintKit::textColor(palette())));
    auto *pitch = SettingsStyle::label(QStringLiteral("Sign in to upload captures and get instant shareable links."),
                                       PaintKit::pixelFont(11.5), SettingsStyle::secondary(palette()));
    pitch->setWordWrap(true);
    titles->addWidget(pitch);
    layout->addLayout(titles);

    m_signIn = new QPushButton;
    SignInButtonLabel::apply(m_signIn);
    m_signIn->setMinimumHeight(32);
    m_signIn->setDefault(true);
    m_signIn->setEnabled(pages.available());
    connect(m_signIn, &QPushButton::clicked, this, &AccountSettingsSection::signIn);
    layout->addWidget(m_signIn);
    if (!pages.available()) {
        auto *reason =
            SettingsStyle::label(pages.unavailableReason, PaintKit::pixelFont(11), SettingsStyle::secondary(palette()));
        reason->setWordWrap(true);
        layout->addWidget(reason);
    }

    // The trailing underscore is needed: `register` is a reserved word in C++.
    auto *register_ = new QHBoxLayout;
    register_->setSpacing(4);
    register_->addWidget(SettingsStyle::label(QStringLiteral("Don't have an account?"), PaintKit::pixelFont(11),
                                              SettingsStyle::secondary(palette())));
    auto *create = new QPushButton(QStringLiteral("Create one free"));
    create->setFlat(true);
    create->setFont(PaintKit::pixelFont(11, QFont::DemiBold));
    create->setCursor(Qt::PointingHandCursor);
    create->setEnabled(pages.registration.has_value());
    PaintKit::setTextColor(create, Brand::link(palette()));
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_services.accountPages.registration) m_services.openUrl(*m_services.accountPages.registration);
    });
    register_->addWidget(create);
    register_->addStretch(1);
    layout->addLayout(register_);

    m_disclosure = new QPushButton;
    m_disclosure->setFlat(true);
    m_disclosure->setFont(PaintKit::pixelFont(11.5, QFont::DemiBold));
    PaintKit::setTextColor(m_disclosure, SettingsStyle::secondary(palette()));
    m_disclosure->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
    connect(m_disclosure, &QPushButton::clicked, this, [this] { setShowManualEntry(!m_showManualEntry); });
    layout->addWidget(m_disclosure);

    m_manualEntry = new QWidget;
    auto *manual = new QVBoxLayout(m_manualEntry);
    manual->setContentsMargins(0, 0, 0, 0);
    manual->setSpacing(10);
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_manualField = new QLineEdit;
    m_manualField->setPlaceholderText(QStringLiteral("Paste your API key"));
    m_manualField->setEchoMode(QLineEdit::Password);
    connect(m_manualField, &QLineEdit::textChanged, this, &AccountSettingsSection::updateKeyViews);
    // Enter gets here even while the Save button is disabled, so saveManualKey() has to check for
    // an empty draft itself.
    connect(m_manualField, &QLineEdit::returnPressed, this, &AccountSettingsSection::saveManualKey);
    keyRow->addWidget(m_manualField, 1);
    m_manualReveal = new QToolButton;
    m_manualReveal->setAutoRaise(true);
    m_manualReveal->setAccessibleName(QStringLiteral("Reveal key"));
    // Flips the same flag as the reveal button on the signed-in card, so the stored key and the
    // draft are shown or hidden together.
    connect(m_manualReveal, &QToolButton::clicked, this, &AccountSettingsSection::toggleKeyVisible);
    keyRow->addWidget(m_manualReveal);
    manual->addLayout(keyRow);
    auto *saveRow = new QHBoxLayout;
    // QPushButton reads a lone "&" as the mark of a shortcut letter, so the label goes through
    // LiteralText to keep it as text.
    m_saveKey = new QPushButton(LiteralText::forMnemonicWidget(QStringLiteral("Validate & Save")));
    connect(m_saveKey, &QPushButton::clicked, this, &AccountSettingsSection::saveManualKey);
    saveRow->addWidget(m_saveKey);
    saveRow->addStretch(1);
    manual->addLayout(saveRow);
    m_manualMessage = SettingsStyle::label(QString(), PaintKit::pixelFont(10.5, QFont::Medium), QColor(230, 60, 50));
    m_manualMessage->setWordWrap(true);
    // Stays hidden until saveManualKey() refuses a key. manualKeyMessage() reads this hidden state
    // as "no message".
    m_manualMessage->hide();
    manual->addWidget(m_manualMessage);
    layout->addWidget(m_manualEntry);
    return body;
}

// The order decides: a sign-in under way wins over a stored key, so with both the connecting card
// shows.
AccountSettingsSection::Card AccountSettingsSection::card() const {
    if (m_services.settings.isConnectingAccount()) return Card::connecting;
    if (m_services.settings.isSignedIn()) return Card::signedIn;
    return Card::signedOut;
}

// Hides QWidget::update() within this class: a plain update() here picks the card again, and a
// repaint has to be asked for as QWidget::update().
void AccountSettingsSection::update() {
    m_cards->setCurrentIndex(int(card()));
    // Only the shown card takes room.
    for (int i = 0; i < m_cards->count(); ++i) {
        // A stacked widget asks for the height of its tallest page, but leaves out a page whose
        // vertical policy is Ignored. With the signed-in card shown, page 1 is Preferred and pages
        // 0 and 2 are Ignored, so the height is page 1's alone. The widths of the three still
        // count, which keeps the width steady from card to card.
        m_cards->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == m_cards->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    m_cards->adjustSize();
    updateKeyViews();
}

// Derives the views from the stored key, the draft and the three flags, so callers change their
// state first and call this after. It leaves the draft's text alone, so running it from
// textChanged can't loop.
void AccountSettingsSection::updateKeyViews() {
    const QString key = m_services.settings.licenseKey();
    m_key->setKey(m_keyVisible ? key : AccountKey::masked(key));
    const QColor secondary = SettingsStyle::secondary(palette());
    const QString eye = m_keyVisible ? QStringLiteral("eye.slash") : QStringLiteral("eye");
    m_reveal->setIcon(QIcon(SettingsStyle::symbol(eye, 14, secondary, this)));
    m_reveal->setToolTip(m_keyVisible ? QStringLiteral("Hide key") : QStringLiteral("Reveal key"));
    m_manualReveal->setIcon(QIcon(SettingsStyle::symbol(eye, 14, secondary, this)));
    m_copy->setIcon(QIcon(m_didCopy ? SettingsStyle::symbol(QStringLiteral("checkmark"), 14, QColor(52, 199, 89), this)
                                    : SettingsStyle::symbol(QStringLiteral("doc.on.doc"), 14, secondary, this)));
    m_manualField->setEchoMode(m_keyVisible ? QLineEdit::Normal : QLineEdit::Password);
    // Tests for content, not form: three spaces trim to nothing and leave the button off, while a
    // malformed key turns it on and is refused on saving.
    m_saveKey->setEnabled(!m_manualField->text().trimmed().isEmpty());
    m_disclosure->setText((m_showManualEntry ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) +
                          QStringLiteral("Paste an API key manually"));
    m_manualEntry->setVisible(m_showManualEntry);
}

QString AccountSettingsSection::keyText() const {
    return m_key->key();
}

// The text as typed, spaces around it included; saveManualKey() does the trimming.
QString AccountSettingsSection::draftKey() const {
    return m_manualField->text();
}

// A changed text emits textChanged, which updates the Save button just as typing does.
void AccountSettingsSection::setDraftKey(const QString &text) {
    m_manualField->setText(text);
}

void AccountSettingsSection::setShowManualEntry(bool show) {
    m_showManualEntry = show;
    updateKeyViews();
}

// isHidden() asks whether the label itself was hidden, whatever its parents do. A message
// therefore still counts while the manual entry is folded or the tab is off screen, where
// isVisible() would be false.
QString AccountSettingsSection::manualKeyMessage() const {
    return m_manualMessage->isHidden() ? QString() : m_manualMessage->text();
}

void AccountSettingsSection::toggleKeyVisible() {
    m_keyVisible = !m_keyVisible;
    updateKeyViews();
}

// Takes the key from the settings, not from the field, so the whole key is copied even while the
// view masks it.
void AccountSettingsSection::copyKey() {
    auto *data = new QMimeData;
    data->setText(m_services.settings.licenseKey());
    // Clipboard managers (Klipper and others) keep no history of secrets.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->clear();
    // The clipboard takes ownership of the data here, so it must not be deleted or changed
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(data);
    m_didCopy = true;
    updateKeyViews();
    QPointer<AccountSettingsSection> self(this);
    // The widget is the timer's context, so Qt drops the callback if the widget is destroyed
    // within the 1600 ms.
    QTimer::singleShot(kCopiedMs, this, [self] {
        if (!self) return;
        self->m_didCopy = false;
        self->updateKeyViews();
    });
}

// Besides the stored key, this clears the draft, which began as a copy of that key, and resets the
// reveal flag so that the next key starts masked.
void AccountSettingsSection::signOut() {
    m_services.settings.setLicenseKey(QString());
    m_manualField->clear();
    m_keyVisible = false;
    m_showManualEntry = false;
    m_manualMessage->hide();
    // The flags change after the settings and the field have sent their signals, and clear() sends
    // none for an empty draft, so the views need this last call.
    updateKeyViews();
}

// A blank draft is ignored without a message. A key with a problem shows that problem and leaves
// the stored key as it was.
void AccountSettingsSection::saveManualKey() {
    const QString key = m_manualField->text().trimmed();
    if (key.isEmpty()) return;
    if (auto problem = AccountKey::problem(key)) {
        m_manualMessage->setText(*problem);
        m_manualMessage->show();
        return;
    }
    m_manualMessage->hide();
    // Stores the trimmed key. The card is not switched here: that follows from the settings'
    // change signal, which runs update().
    m_services.settings.setLicenseKey(key);
}

void AccountSettingsSection::signIn() {
    const auto &page = m_services.accountPages.signIn;
    if (!page) return;
    // begin() runs before the browser opens, so the page can't answer ahead of it. The pending
    // sign-in may be null, and the page then opens without it.
    if (m_services.pendingSignIn) m_services.pendingSignIn->begin();
    m_services.openUrl(*page);
}
