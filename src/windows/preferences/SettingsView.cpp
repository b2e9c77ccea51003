/*
 * Lays out the preferences window and swaps the page in its scroll area as tabs are chosen.
 * Sidebar clicks and the openSettingsWindow event both end in selectTab, which records the tab and
 * has showSelectedTab replace the page with a new one holding just the header. placeSection then
 * adds the section: at once if the view has painted before, otherwise on a timer started by the
 * first paint, or earlier when section() asks. m_page, m_section and m_painted carry that state,
 * and a null m_section means the section is still to be built.
 */
#include "windows/preferences/SettingsView.h"

#include "ui/PaintKit.h"
#include "ui/ScrollBarStyle.h"
#include "core/AppEvents.h"
#include "core/Brand.h"
#include "ui/VisualEffectView.h"
#include "ui/WindowRoom.h"
#include "windows/preferences/AccountSettingsSection.h"
#include "windows/preferences/CaptureSettingsSection.h"
#include "windows/preferences/GeneralSettingsSection.h"
#include "windows/preferences/RecordingSettingsSection.h"
#include "windows/preferences/SettingsStyle.h"
#include "windows/preferences/SidebarTabRow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A pane filled with the text colour at an opacity (the sidebar, the footer).
class TintedPane : public QWidget {
public:
    TintedPane(qreal opacity, QWidget *parent = nullptr) : QWidget(parent), m_opacity(opacity) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The colour is worked out at each paint, so a changed palette shows at the next repaint.
        painter.fillRect(rect(), PaintKit::textColor(palette(), m_opacity));
    }

private:
    qreal m_opacity;
};

// A thin divider between the panes, at opacity 0.6.
QWidget *paneDivider(Qt::Orientation orientation) {
    // The text colour's opacity ends up at 0.072. The line has no parent yet; the layout it is
    // added to gives it one, which then owns it.
    auto *line = new TintedPane(0.6 * 0.12);
    if (orientation == Qt::Vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

// A square tile of `side` filled with `fill`, the symbol centred on it.
class SymbolTile : public QWidget {
public:
    SymbolTile(int side, qreal radius, QBrush fill, QString symbol, QColor symbolColor, int symbolSide,
               QWidget *parent = nullptr)
        : QWidget(parent),
          m_radius(radius),
          m_fill(std::move(fill)),
          m_symbol(std::move(symbol)),
          m_symbolColor(std::move(symbolColor)),
          m_symbolSide(symbolSide) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(path, m_fill);
        // Requested at paint time, so the pixmap suits the pixel ratio the tile has now, even
        // after a move to another screen.
        const QPixmap symbol = SettingsStyle::symbol(m_symbol, m_symbolSide, m_symbolColor, this);
        // Centres by the symbol's logical side, not the pixmap's pixel size, which may be larger
        // on a scaled screen. A 15 pixel symbol in a 30 pixel tile starts at 7.5.
        painter.drawPixmap(QPointF((width() - m_symbolSide) / 2.0, (height() - m_symbolSide) / 2.0), symbol);
    }

private:
    qreal m_radius;
    QBrush m_fill;
    QString m_symbol;
    QColor m_symbolColor;
    int m_symbolSide;
};

}  // namespace

SettingsView::SettingsView(const PreferencesServices &services, SettingsTab initialTab, QWidget *parent)
    : QWidget(parent), m_services(services.withDefaults()), m_selectedTab(initialTab) {
    setObjectName(QStringLiteral("settingsView"));
    // One size, as the window has on a large screen, but never taller than
    // the screen it opens on (the one under the pointer), where the footer's
    // button would be out of reach.
    const QScreen *opensOn = QGuiApplication::screenAt(QCursor::pos());
    // The pointer may be over no known screen. If there is no primary screen either, the view
    // takes its full height.
    if (!opensOn) opensOn = QGuiApplication::primaryScreen();
    setFixedSize(kWidth, opensOn ? fittedHeight(opensOn->availableGeometry().height()) : kHeight);

    auto *stack = new QStackedLayout(this);
    // StackAll keeps both widgets visible at the full size of the view, so their stacking order
    // matters; the content is raised once both are in.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *content = new QWidget;
    auto *background = new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::behindWindow);

    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->addWidget(buildSidebar());
    panes->addWidget(paneDivider(Qt::Vertical));
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport, and so the page, equally wide for short and
    // tall tabs.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    ScrollBarStyle::apply(m_scroll->verticalScrollBar());
    panes->addWidget(m_scroll, 1);
    rows->addLayout(panes, 1);
    rows->addWidget(paneDivider(Qt::Horizontal));

    auto *footer = new TintedPane(0.03);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 12, 20, 12);
    footerLayout->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save Settings"));
    m_save->setDefault(true);
    m_save->setMinimumHeight(30);
    m_save->setMinimumWidth(120);
    // window() is the top-level window this view sits in; closing the view itself would leave that
    // window open when the view is embedded.
    connect(m_save, &QPushButton::clicked, this, [this] { window()->close(); });
    footerLayout->addWidget(m_save);
    rows->addWidget(footer);

    stack->addWidget(content);
    stack->addWidget(background);
    content->raise();

    // A request to show a tab while the window is open switches at once.
    connect(&m_services.events, &AppEvents::openSettingsWindow, this, [this](const QString &tab) { selectTab(tab); });
    // Must come after the sidebar and scroll area exist, as it marks the rows and fills the area.
    // Nothing has painted yet, so this adds the header but no section.
    showSelectedTab();
}

QWidget *SettingsView::buildSidebar() {
    auto *sidebar = new TintedPane(0.02);
    sidebar->setFixedWidth(180);
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(4);

    auto *brand = new QHBoxLayout;
    // The sidebar layout already insets by 8, so 4 more puts the brand 12 pixels from the edge.
    brand->setContentsMargins(12 - 8, 16, 12 - 8, 12);
    brand->setSpacing(10);
    // Runs from corner to corner of the 30 pixel tile below; the two sizes belong together.
    QLinearGradient gradient(0, 0, 30, 30);
    gradient.setColorAt(0, Brand::accentSoft());
    gradient.setColorAt(1, Brand::accent());
    brand->addWidget(new SymbolTile(30, 8, QBrush(gradient), QStringLiteral("bolt.fill"), Qt::white, 15));
    brand->addWidget(SettingsStyle::label(QStringLiteral("Quibra"), PaintKit::pixelFont(14, QFont::Bold),
                                          PaintKit::textColor(palette())));
    brand->addStretch(1);
    layout->addLayout(brand);

    for (SettingsTab tab : allSettingsTabs()) {
        auto *row = new SidebarTabRow(tab);
        connect(row, &SidebarTabRow::clicked, this, [this, tab] { selectTab(tab); });
        // Plain pointers for marking the selection; the sidebar owns the rows once they are in its
        // layout.
        m_rows.push_back(row);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return sidebar;
}

QWidget *SettingsView::buildHeader(SettingsTab tab) {
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QColor tileFill = settingsTabTint(tab);
    // The tile is a faint wash of the same tint that the symbol on it shows in full.
    tileFill.setAlphaF(0.15f);
    layout->addWidget(new SymbolTile(38, 10, tileFill, settingsTabSymbol(tab), settingsTabTint(tab), 17));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsStyle::label(settingsTabTitle(tab), PaintKit::pixelFont(17, QFont::Bold),
                                          PaintKit::textColor(palette())));
    texts->addWidget(
        SettingsStyle::label(settingsTabSubtitle(tab), PaintKit::pixelFont(12), SettingsStyle::secondary(palette())));
    layout->addLayout(texts, 1);
    return header;
}

// Returns a widget without a parent; placeSection puts it into the page's layout, which hands it
// to the page. It never returns null: a value outside the enum gives an empty widget.
QWidget *SettingsView::buildSection(SettingsTab tab) const {
    switch (tab) {
        case SettingsTab::general:
            return new GeneralSettingsSection(m_services);
        case SettingsTab::capture:
            return new CaptureSettingsSection(m_services.settings);
        case SettingsTab::recording:
            return new RecordingSettingsSection(m_services.settings, m_services.dnd);
        case SettingsTab::account:
            return new AccountSettingsSection(m_services);
    }
    return new QWidget;
}

int SettingsView::fittedHeight(int availableHeight) {
    // If 450 pixels remain after the frame allowance, the height is 450; 900 gives 600, and 300
    // gives 380, more than is free. clamp needs kMinimumHeight to stay no greater than kHeight.
    return std::clamp(availableHeight - WindowRoom::kFrameAllowance.height(), kMinimumHeight, kHeight);
}

void SettingsView::selectTab(SettingsTab tab) {
    // Choosing the tab already shown keeps its page, so whatever the user has begun in its section
    // is not thrown away.
    if (tab == m_selectedTab && m_page) return;
    m_selectedTab = tab;
    showSelectedTab();
}

void SettingsView::selectTab(const QString &request) {
    if (const auto tab = settingsTabFromRequest(request)) selectTab(*tab);
}

void SettingsView::showSelectedTab() {
    for (SidebarTabRow *row : m_rows) row->setSelected(row->tab() == m_selectedTab);
    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(buildHeader(m_selectedTab));
    layout->addStretch(1);
    // The old section is a child of the page deleted next, so the pointer must not outlive it.
    // Left set, it would also make placeSection return without building the new one.
    m_section = nullptr;
    // The previous page and its section (and their view state) go.
    delete m_scroll->takeWidget();
    // The page gets its layout before it is handed over, as QScrollArea requires, and belongs to
    // the area from here on. On the first call there was no page to take, and deleting null does
    // nothing.
    m_scroll->setWidget(m_page);
    // A tab chosen in a window on screen shows whole at once.
    if (m_painted) placeSection();
}

// Can be called any number of times per page: the first call builds and later ones return at once.
// The timer, a tab switch and section() can therefore all call it without agreeing on who comes
// first.
void SettingsView::placeSection() const {
    if (m_section || !m_page) return;
    m_section = buildSection(m_selectedTab);
    // Between the header and the stretch.
    static_cast<QVBoxLayout *>(m_page->layout())->insertWidget(1, m_section);
    // Shown with the page now (the layout would show it on a later turn),
    // laid out now, and the scroll area fitted to the grown page, rather
    // than on a later turn: a section asked for is there whole.
    m_section->show();
    QEvent request(QEvent::LayoutRequest);
    // sendEvent handles the request before returning, whereas the one the layout posts for itself
    // waits for the event loop.
    QCoreApplication::sendEvent(m_page, &request);
}

QWidget *SettingsView::section() const {
    placeSection();
    return m_section;
}

void SettingsView::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (m_painted) return;
    // Set before the timer fires, so a tab switched in between builds its section right away, and
    // the timer's call then finds nothing left to do.
    m_painted = true;
    // After this paint has reached the screen.
    QTimer::singleShot(0, this, [this] { placeSection(); });
}
