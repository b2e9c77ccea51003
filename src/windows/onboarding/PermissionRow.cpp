/*
 * Draws one grant as a bordered card and switches its parts to match what setState() is told. The
 * row's own widgets are built once, by the constructor and buildActions(); after that setState()
 * shows, hides and recolors them. A click changes nothing here: it goes out through one of the
 * three callbacks, and the row looks different only after the next setState(). App Management is
 * handled apart, with neither a Grant button nor a Granted mark.
 */
#include "windows/onboarding/PermissionRow.h"

#include "windows/onboarding/OnboardingStyle.h"
#include "windows/onboarding/PermissionGuideImage.h"
#include "windows/onboarding/PermissionTexts.h"
#include "windows/preferences/SettingsStyle.h"
#include "ui/PaintKit.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kGuideAnimationMs = 180;

}  // namespace

PermissionRow::PermissionRow(Permission permission, QWidget *parent) : QWidget(parent), m_permission(permission) {
    const PermissionPresentation texts = permissionPresentation(permission);
    setObjectName(QStringLiteral("permissionRow-") + permissionRawValue(permission));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->setAlignment(Qt::AlignTop);
    m_tile = new SymbolTile(34, 9, 15);
    top->addWidget(m_tile, 0, Qt::AlignTop);

    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(3);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto *title =
        SettingsStyle::label(texts.title, PaintKit::pixelFont(13, QFont::DemiBold), PaintKit::textColor(palette()));
    titleLine->addWidget(title);
    m_required = SettingsStyle::label(QStringLiteral("REQUIRED"), PaintKit::pixelFont(9, QFont::Bold),
                                      OnboardingStyle::orange());
    m_required->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(230, 126, 0, 38); border-radius: 7px;"
                       " padding: 2px 5px; }"));
    m_required->setVisible(false);
    titleLine->addWidget(m_required);
    titleLine->addStretch(1);
    textColumn->addLayout(titleLine);
    auto *explanation =
        SettingsStyle::label(texts.explanation, PaintKit::pixelFont(11), SettingsStyle::secondary(palette()));
    explanation->setWordWrap(true);
    textColumn->addWidget(explanation);
    // The stretch of 1 gives the spare width to the text, so the explanation wraps there and the
    // actions keep their own width.
    top->addLayout(textColumn, 1);
    top->addSpacing(8);
    // buildActions() fills in the button and label members that setState() touches, so it has to
    // run before the call at the end of this constructor.
    top->addWidget(buildActions(), 0, Qt::AlignTop);
    column->addLayout(top);

    // In line with the title: the tile's 34 pixels and the 12 between.
    m_guideIndent = new QWidget;
    auto *indent = new QHBoxLayout(m_guideIndent);
    indent->setContentsMargins(46, 0, 0, 0);
    m_guide = new PermissionGuideImage(texts.guidePicture, texts.guideCaption);
    indent->addWidget(m_guide);
    m_guideIndent->hide();
    column->addWidget(m_guideIndent);

    // Must stay last, since it uses the tile, the badge, the actions and the guide. It gives a new
    // row its missing-grant look with the guide closed, so nothing fades and no picture is read.
    setState(false, false, QString());
}

// Creates the widgets for all states of the row and leaves the choice between them to setState().
// It reads m_permission, which the constructor's initializer list has already set.
QWidget *PermissionRow::buildActions() {
    auto *actions = new QWidget;
    auto *column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->setAlignment(Qt::AlignRight | Qt::AlignTop);

    m_grant = new QPushButton(QStringLiteral("Grant"));
    connect(m_grant, &QPushButton::clicked, this, [this] {
        // The callback is tested at the click, not when connecting, so it may be assigned after
        // the row is built or left empty.
        if (onGrant) onGrant();
    });
    // A regular button for App Management, where it is the row's only action.
    m_openSettings = m_permission == Permission::appManagement
                         ? new QPushButton(QStringLiteral("Open Settings"))
                         : OnboardingStyle::linkButton(QStringLiteral("Open Settings"), 10);
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        if (onOpenSettings) onOpenSettings();
    });
    m_uncheckable = SettingsStyle::label(QStringLiteral("Can't be checked"), PaintKit::pixelFont(9.5),
                                         SettingsStyle::secondary(palette()));
    m_guideToggle = OnboardingStyle::linkButton(QStringLiteral("Show Guide"), 10);
    connect(m_guideToggle, &QPushButton::clicked, this, [this] {
        if (onToggleGuide) onToggleGuide();
    });

    // The Granted mark: the symbol and the word, green.
    m_grantedMark = new QWidget;
    auto *grantedLine = new QHBoxLayout(m_grantedMark);
    grantedLine->setContentsMargins(0, 0, 0, 0);
    grantedLine->setSpacing(4);
    grantedLine->addWidget(
        OnboardingStyle::symbolLabel(QStringLiteral("checkmark.circle.fill"), 12, OnboardingStyle::green()));
    m_grantedLabel = SettingsStyle::label(QStringLiteral("Granted"), PaintKit::pixelFont(11, QFont::Medium),
                                          OnboardingStyle::green());
    grantedLine->addWidget(m_grantedLabel);

    // Grant and the Granted mark are never shown together, and a hidden widget takes no room in
    // the layout, so whichever is visible sits at the top of the column.
    column->addWidget(m_grant, 0, Qt::AlignRight);
    column->addWidget(m_grantedMark, 0, Qt::AlignRight);
    column->addWidget(m_openSettings, 0, Qt::AlignRight);
    column->addWidget(m_uncheckable, 0, Qt::AlignRight);
    column->addWidget(m_guideToggle, 0, Qt::AlignRight);
    return actions;
}

// Decides the tile's colors. An App Management row keeps the neutral tile even when it was set as
// granted, in keeping with its "Can't be checked" label.
bool PermissionRow::showsAsGranted() const {
    return m_granted && m_permission != Permission::appManagement;
}

// Applies a complete state each time, so calls may repeat or come in any order. For example,
// Screen Recording with granted false shows the badge, Grant, Open Settings and the guide link;
// with granted true, the Granted mark and the guide link remain. App Management shows Open
// Settings, the "Can't be checked" label and the guide link in both cases.
void PermissionRow::setState(bool granted, bool guideExpanded, const QString &cause) {
    // Compared with the old value before it is overwritten below, so refreshing a row whose guide
    // is already open does not start the fade again.
    const bool opening = guideExpanded && !m_guideExpanded;
    m_granted = granted;
    m_guideExpanded = guideExpanded;
    const bool appManagement = m_permission == Permission::appManagement;
    const bool shownGranted = showsAsGranted();

    const PermissionPresentation texts = permissionPresentation(m_permission);
    const QColor secondary = SettingsStyle::secondary(palette());
    m_tile->setLook(
        texts.symbol,
        shownGranted ? PaintKit::withAlpha(OnboardingStyle::green(), 0.15) : PaintKit::withAlpha(secondary, 0.12),
        shownGranted ? OnboardingStyle::green() : secondary);
    m_required->setVisible(m_permission == Permission::screenRecording && !granted);

    m_grant->setVisible(!appManagement && !granted);
    m_openSettings->setVisible(appManagement || !granted);
    m_grantedMark->setVisible(!appManagement && granted);
    m_uncheckable->setVisible(appManagement);
    m_guideToggle->setText(guideExpanded ? QStringLiteral("Hide Guide") : QStringLiteral("Show Guide"));

    // Read before the guide is shown, so the picture is already in the layout when it opens. Later
    // calls return at once.
    if (guideExpanded) m_guide->load();
    // A granted row clears the cause, so an old finding does not stay under a grant that has since
    // been given.
    m_guide->setCause(granted ? QString() : cause);
    m_guideIndent->setVisible(guideExpanded);
    // A row that is not on screen, such as one on another step, opens its guide without a fade.
    if (opening && isVisible()) {
        // Fades in over the same 0.18 s as the toggle.
        auto *effect = new QGraphicsOpacityEffect(m_guideIndent);
        // The widget owns its effect and deletes the one it had. Opening the guide again during a
        // fade therefore replaces the running effect.
        m_guideIndent->setGraphicsEffect(effect);
        // Not a child of the effect: removing the effect at the end must not
        // delete the animation while it reports its end.
        auto *fade = new QPropertyAnimation(effect, "opacity", m_guideIndent);
        fade->setDuration(kGuideAnimationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        QPointer<QGraphicsOpacityEffect> faded(effect);
        connect(fade, &QPropertyAnimation::finished, m_guideIndent, [this, faded] {
            // Taking the effect off ends the drawing through an offscreen picture. The guarded
            // pointer and the comparison keep an earlier fade from removing the effect of a newer
            // one.
            if (faded && m_guideIndent->graphicsEffect() == faded) m_guideIndent->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The outline's color depends on m_granted and is painted by paintEvent(), so a change of
    // state needs a repaint of the row itself, not just of its children.
    update();
}

QColor PermissionRow::outlineColor() const {
    return m_granted ? PaintKit::withAlpha(OnboardingStyle::green(), 0.25)
                     : PaintKit::withAlpha(SettingsStyle::secondary(palette()), 0.15);
}

void PermissionRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centers the 1-pixel outline on whole pixels, which keeps its straight
    // edges sharp and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(outlineColor(), 1));
    painter.drawPath(shape);
}
