/*
 * Builds window contents with page(), a centred heading and text, and card contents with card(), a
 * short text on a rounded surface. Each widget is returned without a parent, so the receiver has
 * to take it over. The preferences page is built with an empty text that selectSettingsTab() fills
 * in, and the same call switches the tab later on.
 */
#include "app/PlaceholderWindowContents.h"

#include "core/Brand.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The layout makes the labels and the button children of the page, so they are deleted with it.
// The stretches above and below keep the block centred vertically.
QWidget *page(const QString &heading, const QString &body, QPushButton *button = nullptr) {
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch();
    auto *title = new QLabel(heading);
    QFont font = title->font();
    // Relative to the label's own font: 10 points become 16.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(body);
    // selectSettingsTab() finds the label by this name, so both must change together.
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(text);
    if (button) layout->addWidget(button, 0, Qt::AlignCenter);
    layout->addStretch();
    return widget;
}

// An empty or unknown tab reads as General.
QString tabTitle(const QString &tab) {
    if (tab == QLatin1String("capture")) return QStringLiteral("Capture");
    if (tab == QLatin1String("recording")) return QStringLiteral("Recording");
    if (tab == QLatin1String("account")) return QStringLiteral("Account");
    return QStringLiteral("General");
}

// A card's rounded, translucent background.
class CardSurface : public QWidget {
public:
    // Without this the corners outside the rounded shape would not be see-through when the card is
    // a window of its own.
    CardSurface() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(255, 255, 255, 40));
        p.setBrush(QColor(30, 30, 34, 235));
        // The one pixel wide outline is centred on its path, so half a pixel of inset keeps it
        // whole: at width 200 the path runs from 0.5 to 199.5 and the line covers 0 to 200.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

QWidget *card(const QString &body, QPushButton *button = nullptr) {
    auto *surface = new CardSurface;
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *text = new QLabel(body);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(text);
    if (button) layout->addWidget(button, 0, Qt::AlignRight);
    return surface;
}

}  // namespace

QWidget *PlaceholderWindowContents::editorContent() {
    return page(QStringLiteral("Quibra Editor"),
                QStringLiteral("The annotation editor will live here. It is not part of this build yet."));
}

QWidget *PlaceholderWindowContents::captureVaultContent() {
    return page(QStringLiteral("Capture Vault"),
                QStringLiteral("The Capture Vault browser will live here. It is not part of this build yet."));
}

QWidget *PlaceholderWindowContents::trimContent(const PendingRecording &recording) {
    return page(QStringLiteral("Trim Recording"),
                QStringLiteral("The trim editor will live here. It is not part of this build yet."));
}

QWidget *PlaceholderWindowContents::recorderPanelContent() {
    // The panel has no title bar: its own button closes it.
    auto *close = new QPushButton(QStringLiteral("Close"));
    // window() is looked up at the click, because here the button is not yet in any window.
    QObject::connect(close, &QPushButton::clicked, close, [close] { close->window()->close(); });
    auto *widget = page(QStringLiteral("Recorder"),
                        QStringLiteral("The recorder panel will live here. It is not part of this build yet."), close);
    widget->setAutoFillBackground(true);
    return widget;
}

QWidget *PlaceholderWindowContents::onboardingContent(std::function<void()> onDone) {
    auto *done = new QPushButton(QStringLiteral("Close"));
    // The connection keeps its own copy of onDone for as long as the button lives. It is called
    // unchecked, so it must not be empty.
    QObject::connect(done, &QPushButton::clicked, done, [onDone] { onDone(); });
    return page(QStringLiteral("Welcome to Quibra"),
                QStringLiteral("The first-run guide will live here. It is not part of this build yet."), done);
}

QWidget *PlaceholderWindowContents::aboutContent() {
    return page(QStringLiteral("About Quibra"), QStringLiteral("Version %1").arg(QApplication::applicationVersion()));
}

QWidget *PlaceholderWindowContents::settingsContent(const QString &tab) {
    auto *widget = page(QStringLiteral("Preferences"), QString());
    selectSettingsTab(widget, tab);
    return widget;
}

void PlaceholderWindowContents::selectSettingsTab(QWidget *content, const QString &tab) {
    // Content without the named label keeps its texts and only gets the property below.
    if (auto *text = content->findChild<QLabel *>(QStringLiteral("placeholderText"))) {
        text->setText(QStringLiteral("The %1 tab of the preferences will live here. It is not part of this build yet.")
                          .arg(tabTitle(tab)));
    }
    // Records the selected tab on the widget itself, with an empty tab stored as "general".
    content->setProperty("selectedTab", tab.isEmpty() ? QStringLiteral("general") : tab);
}

QWidget *PlaceholderWindowContents::uploadCardContent() {
    return card(QStringLiteral("Upload progress will show here once uploads are part of this build."));
}

QWidget *PlaceholderWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    auto *annotate = new QPushButton(QStringLiteral("Annotate"));
    // A click on the button does not move the keyboard focus to it.
    annotate->setFocusPolicy(Qt::NoFocus);
    QObject::connect(annotate, &QPushButton::clicked, annotate, [onAnnotate] { onAnnotate(); });
    return card(QStringLiteral("Quick actions for the capture will show here."), annotate);
}
