/*
 * Builds the vault window's top row and passes clicks on as signals, without changing the filter
 * or the view mode itself. A click on a pill only emits allClicked() or kindClicked(); the
 * highlight moves when the owner answers with setKindFilter(), and the list/grid toggle is set
 * through setViewMode() in the same way. The child widgets are made once in the constructor,
 * except the menu button, which setShellMenu() adds and removes. On each resize the identity block
 * is the part that gives up width for the rest of the row.
 */
#include "vault-window/VaultToolbar.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultPaint.h"
#include "vault-window/VaultViewModeToggle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The logo tile: the accent gradient with the bolt in white.
class LogoTile : public QWidget {
public:
    explicit LogoTile(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::gradient(r));
        painter.drawRoundedRect(r, 11, 11);
        VaultPaint::symbol(painter, r, QStringLiteral("bolt.fill"), 17, Qt::white);
    }
};

// The sunken well behind the filter pills.
class FilterWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colours are read from the palette at each paint, so a palette change needs nothing more
    // than a repaint.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        VaultPaint::roundedRect(painter, QRectF(rect()), 10, Brand::Surface::sunken(palette()),
                                Brand::Surface::hairline(palette()), 0.7);
    }
};

// The parent owns the returned label; the caller still has to put it into a layout.
QLabel *label(const QString &text, const QFont &font, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    return l;
}

}  // namespace

VaultToolbar::VaultToolbar(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);

    // Identity, as wide as the sidebar so the pills line up with the detail pane.
    auto *identity = new QWidget(this);
    m_identity = identity;
    identity->setFixedWidth(kIdentityWidth);
    auto *identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(11);
    identityRow->addWidget(new LogoTile(identity));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(label(QStringLiteral("Quibra"), PaintKit::pixelFont(15, QFont::Bold), identity));
    QLabel *subtitle = label(QStringLiteral("Capture Vault"), PaintKit::pixelFont(11.5, QFont::Medium), identity);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(subtitle);
    identityRow->addLayout(names);
    m_stats = label(QString(), PaintKit::pixelFont(11, QFont::Medium), identity);
    m_stats->setContentsMargins(3, 0, 0, 0);
    // The line takes the rest of the block and gives way first when the
    // window is narrow. It must hold the stretch itself: beside a stretch
    // item an ignored size hint counts as no width at all.
    m_stats->setMinimumWidth(0);
    m_stats->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stats->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    identityRow->addWidget(m_stats, 1);
    row->addWidget(identity);

    m_filterBar = new FilterWell(this);
    auto *pills = new QHBoxLayout(m_filterBar);
    pills->setContentsMargins(3, 3, 3, 3);
    pills->setSpacing(3);
    m_all = new VaultFilterPill(QStringLiteral("All"), QString(), m_filterBar);
    pills->addWidget(m_all);
    // Pills appear in the order of this table, but m_kinds is indexed by the enum value, so those
    // values must be 0 to 2. A fourth kind would also need a larger m_kinds and a longer loop in
    // setKindFilter().
    const struct {
        CaptureHistoryKind kind;
        const char *title;
        const char *symbol;
    } kinds[] = {{CaptureHistoryKind::screenshot, "Images", "camera.viewfinder"},
                 {CaptureHistoryKind::scrollSnip, "Scroll", "scroll"},
                 {CaptureHistoryKind::video, "Video", "video.fill"}};
    for (const auto &k : kinds) {
        auto *pill = new VaultFilterPill(QString::fromLatin1(k.title), QString::fromLatin1(k.symbol), m_filterBar);
        m_kinds[int(k.kind)] = pill;
        pills->addWidget(pill);
        // The kind is captured by value because `k` lives only for one turn of the loop, while the
        // click comes much later.
        connect(pill, &QAbstractButton::clicked, this, [this, kind = k.kind] { Q_EMIT kindClicked(kind); });
    }
    connect(m_all, &QAbstractButton::clicked, this, &VaultToolbar::allClicked);
    row->addWidget(m_filterBar);
    // The stretch pushes the trailing controls to the right edge; the fixed spacing after it keeps
    // a gap when the stretch has shrunk to nothing.
    row->addStretch(1);
    row->addSpacing(12);

    auto *trailing = new QHBoxLayout;
    // Kept so that setShellMenu() can append its button after the clear button later.
    m_trailing = trailing;
    trailing->setSpacing(8);
    m_toggle = new VaultViewModeToggle(this);
    m_share = new VaultToolbarButton(QStringLiteral("square.and.arrow.up"), false, QStringLiteral("Share this capture"),
                                     this);
    m_clear = new VaultToolbarButton(QStringLiteral("trash"), true, QStringLiteral("Clear entire vault"), this);
    trailing->addWidget(m_toggle);
    trailing->addWidget(m_share);
    trailing->addWidget(m_clear);
    row->addLayout(trailing);
    connect(m_toggle, &VaultViewModeToggle::modeChosen, this, &VaultToolbar::viewModeChosen);
    connect(m_share, &QAbstractButton::clicked, this, &VaultToolbar::shareClicked);
    connect(m_clear, &QAbstractButton::clicked, this, &VaultToolbar::clearClicked);
    // Starts with "All" active. This must come after the loop above, since it touches all three
    // entries of m_kinds.
    setKindFilter(std::nullopt);
}

void VaultToolbar::resizeEvent(QResizeEvent *event) {
    // The identity block is as wide as the sidebar, so the pills line up
    // with the detail pane; on a narrow window (a small or scaled screen) it
    // gives up width so the trailing buttons, the application menu among
    // them, stay on screen.
    m_identity->setFixedWidth(kIdentityWidth);
    // Measured after the block is back at full width; otherwise the narrow width from an earlier
    // resize would count, and the block would not grow back properly. If the row needs 800 and
    // gets 700, the shortfall is 100 and the block becomes 322 - 100 = 222. With a shortfall of
    // 200 it stops at the minimum of 150 instead of 122.
    const int needed = layout()->minimumSize().width();
    const int shortfall = needed - event->size().width();
    if (shortfall > 0) m_identity->setFixedWidth(std::max(kIdentityWidth - shortfall, kIdentityMinimumWidth));
    QWidget::resizeEvent(event);
}

void VaultToolbar::setStats(const QString &text) {
    m_stats->setText(text);
    QPalette pal = m_stats->palette();
    // Derived from the toolbar's own palette at every call, not from the label's already changed
    // colour, so repeated calls do not fade the text further.
    pal.setColor(QPalette::WindowText, VaultPaint::secondary(palette(), 0.85));
    m_stats->setPalette(pal);
}

void VaultToolbar::setKindFilter(std::optional<CaptureHistoryKind> kind) {
    m_all->setActive(!kind);
    // Without a kind all three pills go inactive and only "All" is lit; with one, exactly the pill
    // whose index equals the enum value is lit.
    for (int i = 0; i < 3; ++i) m_kinds[i]->setActive(kind && int(*kind) == i);
}

void VaultToolbar::setViewMode(VaultViewMode mode) {
    m_toggle->setMode(mode);
}

void VaultToolbar::setShareVisible(bool visible) {
    m_share->setVisible(visible);
}

void VaultToolbar::setClearEnabled(bool enabled) {
    m_clear->setEnabled(enabled);
    // Drawn faded while the vault is empty.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_clear->graphicsEffect());
    // The effect is made on the first call and belongs to the button from then on; later calls
    // only change its opacity.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_clear);
        m_clear->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.4);
}

void VaultToolbar::setShellMenu(QMenu *menu) {
    m_shellMenu = menu;
    if (!menu) {
        // Deleting the button also drops its click connection, and the layout lets go of the
        // deleted widget by itself.
        delete m_menuButton;
        m_menuButton = nullptr;
        return;
    }
    // With a button already there, a new menu only replaces the pointer: the click handler reads
    // m_shellMenu when it runs, not when it is connected.
    if (m_menuButton) return;
    m_menuButton = new VaultToolbarButton(QStringLiteral("bolt.fill"), false, QStringLiteral("Quibra menu"), this);
    m_trailing->addWidget(m_menuButton);
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        if (!m_shellMenu || !m_menuButton) return;
        // Opens under the button, right-aligned with it.
        const QPoint corner = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), m_menuButton->height() + 4));
        // popup() takes the top left corner, so the menu's width is subtracted: with the button's
        // right edge at x 832 and a menu 200 wide, it opens at x 632.
        m_shellMenu->popup(corner - QPoint(m_shellMenu->sizeHint().width(), 0));
    });
}
