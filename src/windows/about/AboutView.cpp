/*
 * Builds the About content as four stacked layers and connects it to the services handed in. The
 * constructor fills in missing services, picks the text colour from the background, and only then
 * builds the column of rows, each registered with the motion for its arrival. Afterwards the
 * update manager's signals refresh the update button, clicks go out through the services, and show
 * and hide events drive the motion. The layers are placed by hand in resizeEvent, as no layout
 * manages them.
 */
#include "windows/about/AboutView.h"

#include "core/Brand.h"
#include "core/UpdateManager.h"
#include "platform/desktop/FileRevealer.h"
#include "ui/VisualEffectView.h"
#include "windows/about/AboutHero.h"
#include "windows/about/AboutMotion.h"
#include "windows/about/AboutTexts.h"
#include "windows/about/AboutWidgets.h"
#include "ui/PaintKit.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Used both for the blank space at the top of the column and for the hero's position, so the two
// move together.
constexpr int kHeroTop = 40;

// Replaces the colour's own alpha, and takes the palette as it is at the time of the call.
QColor textColor(const QWidget *widget, qreal opacity) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    return color;
}

QLabel *label(const QString &text, const QFont &font, const QColor &color) {
    auto *label = new QLabel(text);
    // QLabel would otherwise guess the format and could read text with tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A row of widgets centred in the window.
QWidget *centredRow(const QList<QWidget *> &items, int spacing) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Equal stretches on both sides keep the items in the middle. The layout makes the row the
    // parent of each item, so the row deletes them.
    layout->addStretch(1);
    for (QWidget *item : items) layout->addWidget(item);
    layout->addStretch(1);
    return row;
}

}  // namespace

// The order matters. The palette must be adapted before buildContent(), whose labels copy their
// colours from it, and the motion must exist by then because the rows register with it. The update
// manager and the revealer are plain pointers that are not deleted here, so they must outlive the
// view.
AboutView::AboutView(AboutServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services)) {
    if (!m_services.openUrl) {
        m_services.openUrl = [](const QUrl &url) {
            const QString scheme = url.scheme().toLower();
            // Other schemes, such as file, are ignored without a message. This test belongs to the
            // default opener; a function handed in receives the url as it is.
            if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) QDesktopServices::openUrl(url);
        };
    }
    // Only an entirely empty map is replaced. One that lacks a single entry is kept, and
    // versionLine() fills that gap with its own fallback.
    if (m_services.buildInfo.isEmpty()) m_services.buildInfo = AboutTexts::buildInfo();
    setMinimumSize(460, 600);
    m_background = new VisualEffectView(VisualEffectMaterial::hudWindow, VisualEffectBlending::withinWindow, this);
    adaptTextToBackground();
    m_glowLayer = new AboutGlow(this);
    m_hero = new AboutHero(m_services.appIcon, this);
    m_motion = new AboutMotion(this, m_hero, m_glowLayer);
    m_content = buildContent();
    m_content->setParent(this);

    if (UpdateManager *updates = m_services.updates) {
        // Both signals lead to the same refresh, because title and colour follow the status while
        // the enabled state follows whether a check can start.
        connect(updates, &UpdateManager::checkStatusChanged, this, &AboutView::updateUpdateButton);
        connect(updates, &UpdateManager::canCheckForUpdatesChanged, this, &AboutView::updateUpdateButton);
    }
    // The first look can't wait for a signal: without a manager none is connected, and the button
    // has no title until now.
    updateUpdateButton();
}

AboutView::~AboutView() {
    // Its animations end while the icon they move is still there.
    delete m_motion;
}

void AboutView::adaptTextToBackground() {
    // The heads-up material is dark in both appearances: text on it must be
    // light even in a light theme, or it would be black on dark grey.
    const QColor fill = m_background->currentFill();
    const QColor window = palette().color(QPalette::Window);
    const qreal a = fill.alphaF();
    // Blends the fill over the window colour, then weights red, green and blue by how bright they
    // appear. A black fill with alpha 0.8 over a white window leaves 51 in each channel, so the
    // lightness is 51, below 128, and the text becomes light.
    const qreal lightness = 0.299 * (a * fill.red() + (1 - a) * window.red()) +
                            0.587 * (a * fill.green() + (1 - a) * window.green()) +
                            0.114 * (a * fill.blue() + (1 - a) * window.blue());
    const QColor text = lightness < 128 ? QColor(235, 235, 240) : QColor(20, 20, 22);
    QPalette adapted = palette();
    adapted.setColor(QPalette::WindowText, text);
    adapted.setColor(QPalette::Text, text);
    adapted.setColor(QPalette::ButtonText, text);
    setPalette(adapted);
}

// Rows are added from top to bottom with growing delays, so they arrive in reading order. The last
// one starts at 0.28 s. The returned widget has no parent yet; the constructor gives it one.
QWidget *AboutView::buildContent() {
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The icon is painted by the hero over this space.
    stack->addSpacing(kHeroTop + AboutHero::kIconSide);

    stack->addSpacing(20);
    auto *names = new QWidget;
    auto *nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(7);
    nameColumn->addWidget(label(QStringLiteral("Quibra"), PaintKit::pixelFont(34, QFont::Bold), textColor(this, 1)));
    nameColumn->addWidget(label(QStringLiteral("Native capture for Linux"), PaintKit::pixelFont(14, QFont::Medium),
                                textColor(this, 0.55)));
    stack->addWidget(names);
    m_motion->addFadeUp(names, 0.05);

    stack->addSpacing(26);
    auto *grid = new QWidget;
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(26, 0, 26, 0);
    cells->setHorizontalSpacing(10);
    cells->setVerticalSpacing(10);
    const struct {
        const char *icon;
        QColor tint;
        const char *title;
        const char *subtitle;
    } features[] = {
        {"camera.viewfinder", QColor::fromRgbF(0.16f, 0.42f, 0.96f), "Screenshots", "Full, area & window"},
        {"scroll", QColor::fromRgbF(0.48f, 0.32f, 0.94f), "Scroll Snip", "Capture long pages"},
        {"video.fill", QColor::fromRgbF(0.94f, 0.44f, 0.16f), "Recording", "Webcam & audio"},
        {"link", QColor::fromRgbF(0.10f, 0.65f, 0.45f), "Instant Sharing", "Copy a shareable link"},
    };
    int index = 0;
    for (const auto &feature : features) {
        // The index fills the grid row by row: card 2 lands in row 1, column 0, and card 3 beside
        // it.
        cells->addWidget(new FeatureCard(QString::fromLatin1(feature.icon), feature.tint,
                                         QString::fromUtf8(feature.title), QString::fromUtf8(feature.subtitle)),
                         index / 2, index % 2);
        ++index;
    }
    cells->setColumnStretch(0, 1);
    cells->setColumnStretch(1, 1);
    stack->addWidget(grid);
    m_motion->addFadeUp(grid, 0.12);

    stack->addSpacing(22);
    m_versionBadge = new InfoBadge(QStringLiteral("number"), AboutTexts::versionLine(m_services.buildInfo));
    m_versionBadge->setObjectName(QStringLiteral("versionBadge"));
    QWidget *badges =
        centredRow({m_versionBadge, new InfoBadge(QStringLiteral("bolt.fill"), QStringLiteral("Status bar"))}, 8);
    stack->addWidget(badges);
    m_motion->addFadeUp(badges, 0.18);

    QList<QWidget *> links;
    // Without a page the button isn't created and its pointer stays null, so callers of
    // websiteLink() and supportLink() must check for that.
    if (m_services.website) {
        m_website = new LinkButton(QStringLiteral("Website"), QStringLiteral("safari"), *m_services.website, true,
                                   Brand::accent());
        links << m_website;
    }
    if (m_services.support) {
        m_support = new LinkButton(QStringLiteral("Support"), QStringLiteral("questionmark.circle"),
                                   *m_services.support, false, Brand::accent());
        links << m_support;
    }
    for (QWidget *link : links) {
        // The cast holds because only LinkButton objects are put into this list.
        auto *button = static_cast<LinkButton *>(link);
        connect(button, &LinkButton::clicked, this, [this, button] { m_services.openUrl(button->url()); });
    }
    // With neither page set, the row's spacing is left out too, so no gap remains.
    if (!links.isEmpty()) {
        stack->addSpacing(20);
        QWidget *row = centredRow(links, 10);
        stack->addWidget(row);
        m_motion->addFadeUp(row, 0.24);
    }

    stack->addSpacing(12);
    // Title, symbol and colour come later from updateUpdateButton().
    m_updateButton = new SymbolTextButton(11, 5, PaintKit::pixelFont(11, QFont::DemiBold));
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    connect(m_updateButton, &SymbolTextButton::clicked, this, &AboutView::checkForUpdates);
    QWidget *updateRow = centredRow({m_updateButton}, 0);
    stack->addWidget(updateRow);
    m_motion->addFadeUp(updateRow, 0.27);

    stack->addSpacing(14);
    m_logButton = new SymbolTextButton(10, 5, PaintKit::pixelFont(11, QFont::Medium));
    m_logButton->setLook(QStringLiteral("Reveal Diagnostic Log"), QStringLiteral("doc.text.magnifyingglass"),
                         textColor(this, 0.55));
    // Decided once, while building: the log needs both a revealer and a path.
    m_logButton->setEnabled(m_services.revealer != nullptr && !m_services.logFile.isEmpty());
    connect(m_logButton, &SymbolTextButton::clicked, this, &AboutView::revealLog);
    QWidget *logRow = centredRow({m_logButton}, 0);
    stack->addWidget(logRow);
    m_motion->addFadeUp(logRow, 0.28);
    // Takes up the spare height, so the rows stay together at the top when the window grows.
    stack->addStretch(1);
    return content;
}

QString AboutView::versionLine() const {
    // Reads the badge itself, so the answer is the text on display.
    return m_versionBadge->text();
}

bool AboutView::hasAppeared() const {
    return m_motion->hasAppeared();
}

bool AboutView::isGlowRunning() const {
    return m_motion->isGlowRunning();
}

bool AboutView::isEntranceRunning() const {
    return m_motion->isEntranceRunning();
}

void AboutView::checkForUpdates() {
    UpdateManager *updates = m_services.updates;
    // Checked again although the button is disabled in these cases, since this method is public
    // and can be called without a click.
    if (!updates || !updates->canCheckForUpdates()) return;
    updates->checkForUpdates();
}

void AboutView::revealLog() {
    // Repeats the condition that enables the button, for the same reason as in checkForUpdates().
    if (m_services.revealer && !m_services.logFile.isEmpty()) m_services.revealer->reveal(m_services.logFile);
}

void AboutView::updateUpdateButton() {
    UpdateManager *updates = m_services.updates;
    // Without a manager the button keeps its idle title but is disabled, and its tooltip says why.
    const UpdateCheckStatus status = updates ? updates->checkStatus() : UpdateCheckStatus::idle;
    const AboutTexts::UpdateButtonLook look = AboutTexts::updateButtonLook(status);
    QColor colour = textColor(this, 0.55);
    // Green and orange are fixed colours; the secondary tint keeps the faded text colour from the
    // palette.
    if (look.tint == AboutTexts::Tint::green) colour = QColor(40, 167, 69);
    if (look.tint == AboutTexts::Tint::orange) colour = QColor(230, 126, 0);
    m_updateButton->setLook(look.title, look.symbol, colour);
    const bool canCheck = updates && updates->canCheckForUpdates();
    m_updateButton->setEnabled(canCheck);
    QString tip;
    if (!updates) {
        tip = QStringLiteral("Update checks aren't available.");
    } else if (!canCheck && status != UpdateCheckStatus::checking) {
        tip = updates->unavailableReason();
    } else if (status == UpdateCheckStatus::failed) {
        tip = updates->failureReason();
    } else if (status == UpdateCheckStatus::updateAvailable && !updates->latestVersion().isEmpty()) {
        tip = QStringLiteral("Quibra %1 is available.").arg(updates->latestVersion());
    }
    // Set even when empty, which clears the tooltip of the previous status.
    m_updateButton->setToolTip(tip);
}

void AboutView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_glowLayer->setGeometry(rect());
    m_content->setGeometry(rect());
    // Room around the icon for its shadow.
    const QSize hero(AboutHero::kIconSide + 120, AboutHero::kIconSide + 70);
    // The hero is 238 pixels wide, so at the minimum window width of 460 it starts at x = 111.
    m_hero->setGeometry((width() - hero.width()) / 2, kHeroTop, hero.width(), hero.height());
    // The result from bottom to top is background, light, icon, content. The last two calls must
    // keep their order: each puts its widget directly under the content, so the icon, placed last,
    // ends up above the light.
    m_background->lower();
    m_glowLayer->stackUnder(m_content);
    m_hero->stackUnder(m_content);
}

void AboutView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_motion->shown();
}

void AboutView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_motion->hidden();
}
