/*
 * Implements the guide's welcome, account and closing pages and the row of step dots. Each page
 * builds all its widgets once in its constructor; the account and closing pages then switch
 * between states through update(), which only changes visibility, symbols and texts. They keep no
 * copy of the sign-in or grant state, so their owner has to call update() whenever either changes.
 * StepDots is told the current index and paints itself from it.
 */
#include "windows/onboarding/OnboardingPages.h"

#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"
#include "core/Brand.h"
#include "windows/onboarding/OnboardingStyle.h"
#include "windows/preferences/SettingsStyle.h"
#include "windows/preferences/SignInButtonLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The welcome page's tile: the brand gradient with the bolt on it.
class BrandLogo : public QWidget {
public:
    BrandLogo() { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(shape, Brand::gradient(QRectF(rect())));
        // Drawn at the widget's pixel ratio to stay sharp on scaled screens. The offset is (72 -
        // 34) / 2 = 19 on both axes, which centres the bolt.
        const QPixmap bolt = SymbolIcon::pixmap(QStringLiteral("bolt.fill"), 34, Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 34) / 2.0, (height() - 34) / 2.0), bolt);
    }
};

// Replaces the alpha rather than multiplying it, and works on a copy, so the caller's colour is
// unchanged. The alpha runs from 0 to 1.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// Draws the symbol into the label and also records its name and colour as dynamic properties,
// because a pixmap cannot tell afterwards which symbol it shows.
void setSymbol(QLabel *label, const QString &symbol, int side, const QColor &color) {
    label->setPixmap(SymbolIcon::pixmap(symbol, side, color, label->devicePixelRatioF()));
    label->setProperty("symbol", symbol);
    label->setProperty("symbolColor", color);
}

}  // namespace

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // This stretch and the equal one at the end share the spare height, which keeps the block
    // centred vertically.
    column->addStretch(1);
    column->addWidget(new BrandLogo, 0, Qt::AlignHCenter);
    auto *title = SettingsStyle::label(QStringLiteral("Welcome to Quibra"), PaintKit::pixelFont(24, QFont::Bold),
                                       PaintKit::textColor(palette()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *pitch = SettingsStyle::label(QStringLiteral("The fastest way to capture, annotate, and share your screen. "
                                                      "Let's get you set up \u2014 it only takes a moment."),
                                       PaintKit::pixelFont(13), SettingsStyle::secondary(palette()));
    pitch->setAlignment(Qt::AlignCenter);
    pitch->setWordWrap(true);
    pitch->setContentsMargins(20, 0, 20, 0);
    column->addWidget(pitch);
    column->addStretch(1);
}

// Creates the widgets for both the signed-in and the signed-out state; update() decides which of
// them show. The pages and the URL opener are moved into members first, and everything below reads
// the members, not the emptied parameters.
AccountPage::AccountPage(AccountPages pages, std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : QWidget(parent), m_pages(std::move(pages)), m_openUrl(std::move(openUrl)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingStyle::stepHeader(
        QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("Connect your account"),
        QStringLiteral("Sign in to upload captures and get instant shareable links. You can skip this and connect "
                       "later in Preferences.")));

    m_connected = buildConnectedCard();
    column->addWidget(m_connected);

    m_signIn = new QPushButton;
    SignInButtonLabel::apply(m_signIn, Qt::white);
    OnboardingStyle::makeProminent(m_signIn);
    m_signIn->setMinimumHeight(34);
    // Decided once here, since m_pages does not change after construction and update() touches
    // only visibility.
    m_signIn->setEnabled(m_pages.available());
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        // Both checks are needed: the address may be absent and must not be dereferenced then, and
        // calling an empty std::function throws.
        if (m_pages.signIn && m_openUrl) m_openUrl(*m_pages.signIn);
    });
    column->addWidget(m_signIn);
    m_unavailable =
        SettingsStyle::label(m_pages.unavailableReason, PaintKit::pixelFont(11), SettingsStyle::secondary(palette()));
    m_unavailable->setWordWrap(true);
    column->addWidget(m_unavailable);

    // The question and its link share one container so that update() can hide them together.
    m_registration = new QWidget;
    auto *line = new QHBoxLayout(m_registration);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addStretch(1);
    line->addWidget(SettingsStyle::label(QStringLiteral("Don't have an account?"), PaintKit::pixelFont(11),
                                         SettingsStyle::secondary(palette())));
    m_register = OnboardingStyle::linkButton(QStringLiteral("Create one free"), 11, QFont::DemiBold);
    m_register->setEnabled(m_pages.registration.has_value());
    connect(m_register, &QPushButton::clicked, this, [this] {
        if (m_pages.registration && m_openUrl) m_openUrl(*m_pages.registration);
    });
    line->addWidget(m_register);
    line->addStretch(1);
    column->addWidget(m_registration);
    column->addStretch(1);
    // Starts signed out. It must follow the creation of all four widgets, because update()
    // dereferences each of them.
    update(false);
}

// Builds the card shown in place of the sign-in controls. It is returned without a parent and
// adopted by the page's layout.
QWidget *AccountPage::buildConnectedCard() {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("connectedCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    const QColor fill = PaintKit::textColor(palette(), 0.04);
    // The object name in the selector limits the rule to the card itself; without a selector the
    // background and rounded corners would also reach the labels inside it.
    card->setStyleSheet(QStringLiteral("#connectedCard { background: rgba(%1, %2, %3, %4); border-radius: 10px; }")
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(fill.alpha()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(11);
    auto *tile = new SymbolTile(38, 10, 16);
    tile->setLook(QStringLiteral("checkmark.circle.fill"), withAlpha(OnboardingStyle::green(), 0.15),
                  OnboardingStyle::green());
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsStyle::label(QStringLiteral("Account connected"), PaintKit::pixelFont(13, QFont::DemiBold),
                                          PaintKit::textColor(palette())));
    texts->addWidget(SettingsStyle::label(QStringLiteral("You're signed in and ready to share."),
                                          PaintKit::pixelFont(11), SettingsStyle::secondary(palette())));
    row->addLayout(texts, 1);
    return card;
}

// Hides QWidget::update(). Signed in, only the card shows of the four. Signed out, the button and
// the registration line show, and the reason text joins them when sign-in is not available, which
// is also when the button is disabled.
void AccountPage::update(bool signedIn) {
    m_connected->setVisible(signedIn);
    m_signIn->setVisible(!signedIn);
    m_unavailable->setVisible(!signedIn && !m_pages.available());
    m_registration->setVisible(!signedIn);
}

DonePage::DonePage(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    column->addStretch(1);
    m_status = new QLabel;
    m_status->setFixedSize(54, 54);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    auto *title = SettingsStyle::label(QStringLiteral("You're all set"), PaintKit::pixelFont(22, QFont::Bold),
                                       PaintKit::textColor(palette()));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto *list = new QVBoxLayout;
    list->setContentsMargins(0, 2, 0, 2);
    list->setSpacing(9);
    // Adds one line of mark and text to the list. The pointers are taken by reference, so the
    // labels created here end up in the page's own fields, where update() finds them.
    const auto readyRow = [&](QLabel *&mark, QLabel *&text) {
        auto *row = new QHBoxLayout;
        row->setSpacing(9);
        mark = new QLabel;
        mark->setFixedSize(13, 13);
        row->addWidget(mark);
        // Left empty here; update() supplies the wording at the end of the constructor.
        text = SettingsStyle::label(QString(), PaintKit::pixelFont(12.5), PaintKit::textColor(palette()));
        row->addWidget(text);
        row->addStretch(1);
        list->addLayout(row);
    };
    readyRow(m_screenMark, m_screenText);
    readyRow(m_accountMark, m_accountText);
    // The list sits in the middle, its lines aligned on the left.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(list);
    centred->addStretch(1);
    column->addLayout(centred);

    auto *footnote = SettingsStyle::label(
        QStringLiteral("Quibra lives in your tray, or in its Capture Vault window when your desktop has no tray. "
                       "Linux asks nothing before Quibra records the microphone, the camera only has to be "
                       "connected, and on Wayland your desktop asks once to share the screen."),
        PaintKit::pixelFont(11.5), SettingsStyle::secondary(palette()));
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setWordWrap(true);
    footnote->setContentsMargins(14, 0, 14, 0);
    column->addWidget(footnote);
    column->addStretch(1);
    // Fills in the symbols and texts for the first time, so both rows must exist by now.
    update(false, false);
}

// The large symbol follows screen capture alone. With capture granted but no account, it and the
// first line turn into green filled checks, while the account line keeps a secondary-coloured
// circle and points to Preferences.
void DonePage::update(bool screenCaptureGranted, bool signedIn) {
    const QColor secondary = SettingsStyle::secondary(palette());
    const QColor green = OnboardingStyle::green();
    setSymbol(m_status,
              screenCaptureGranted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle"), 54,
              screenCaptureGranted ? green : secondary);
    const auto mark = [&](QLabel *label, bool ok) {
        setSymbol(label, ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 13,
                  ok ? green : secondary);
    };
    mark(m_screenMark, screenCaptureGranted);
    m_screenText->setText(screenCaptureGranted ? QStringLiteral("Screen capture enabled")
                                               : QStringLiteral("Screen capture still needs permission"));
    mark(m_accountMark, signedIn);
    m_accountText->setText(signedIn ? QStringLiteral("Account connected")
                                    : QStringLiteral("Sign in later in Preferences \u2192 Account"));
}

// Dots are 6 pixels wide with 6-pixel gaps between them, so four dots need 4 * 6 + 3 * 6 = 42
// pixels. The count is fixed for the widget's lifetime and should be at least one.
StepDots::StepDots(int count, QWidget *parent) : QWidget(parent), m_count(count) {
    setFixedSize(count * 6 + (count - 1) * 6, 6);
}

// The index counts from zero and is not checked; one outside the row leaves every dot in the muted
// colour.
void StepDots::setCurrent(int index) {
    m_current = index;
    update();
}

// The muted alpha comes to 0.55 * 0.28 = 0.154 and replaces whatever alpha the secondary colour
// had.
QColor StepDots::dotColor(int index) const {
    return index == m_current ? OnboardingStyle::accent() : withAlpha(SettingsStyle::secondary(palette()), 0.55 * 0.28);
}

void StepDots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_count; ++i) {
        painter.setBrush(dotColor(i));
        // Each dot starts 12 pixels after the one before, its own width plus the gap. Four dots
        // start at 0, 12, 24 and 36, and the last ends at 42, exactly the fixed width.
        painter.drawEllipse(QRectF(i * 12, 0, 6, 6));
    }
}
