/*
 * Builds minimal Qt widgets to fill the program's windows in tests. Full-window contents come from
 * one helper that centres a heading over a text, the two floating cards from another that lays a
 * text on a painted rounded background. The overrides add only their wording and, where the window
 * needs one, a button whose click closes the window or calls the function handed in. Settings
 * pages can be changed after creation, because the helper gives its text label an object name that
 * the tab switch looks up.
 */
#pragma once

#include "app/WindowContentFactory.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Window contents for tests of the window plumbing: each names the window it
// stands in for and does nothing else, so a test needs none of the modules.
class StubWindowContents : public WindowContentFactory {
public:
    QWidget *editorContent() override;
    QWidget *captureVaultContent(const QElapsedTimer &requested) override;
    QWidget *trimContent(const PendingRecording &recording) override;
    QWidget *recorderPanelContent() override;
    QWidget *onboardingContent(std::function<void()> onDone) override;
    QWidget *aboutContent() override;
    QWidget *settingsContent(const QString &tab) override;
    void selectSettingsTab(QWidget *content, const QString &tab) override;
    QWidget *uploadCardContent() override;
    QWidget *quickAccessCardContent(std::function<void()> onAnnotate) override;
};

namespace StubWindowParts {

// Returns a widget without a parent, so the caller must place it in a window or delete it. The
// labels and the optional button become its children through the layout and go with it.
inline QWidget *page(const QString &heading, const QString &body, QPushButton *button = nullptr) {
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(32, 32, 32, 32);
    // Together with the stretch added last, this keeps the heading, text and button vertically
    // centred at any window height.
    layout->addStretch();
    auto *title = new QLabel(heading);
    QFont font = title->font();
    // Scales from the label's own font, so the heading follows the application font: 10 pt becomes
    // 16 pt.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(body);
    // selectSettingsTab() finds the label by this name; change both together.
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(text);
    if (button) layout->addWidget(button, 0, Qt::AlignCenter);
    layout->addStretch();
    return widget;
}

// An empty or unknown tab falls through to "General", so it yields a title for any input.
inline QString tabTitle(const QString &tab) {
    if (tab == QLatin1String("capture")) return QStringLiteral("Capture");
    if (tab == QLatin1String("recording")) return QStringLiteral("Recording");
    if (tab == QLatin1String("account")) return QStringLiteral("Account");
    return QStringLiteral("General");
}

// A card's rounded, translucent background.
class CardSurface : public QWidget {
public:
    // Leaves the corners outside the rounded shape see-through instead of filled with the window
    // colour.
    CardSurface() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(255, 255, 255, 40));
        p.setBrush(QColor(30, 30, 34, 235));
        // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, so the
        // border stays crisp and isn't cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// Like page(), returns a widget without a parent that owns its label and button.
inline QWidget *card(const QString &body, QPushButton *button = nullptr) {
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

}  // namespace StubWindowParts

inline QWidget *StubWindowContents::editorContent() {
    return StubWindowParts::page(QStringLiteral("Quibra Editor"),
                                 QStringLiteral("Test stand-in for the annotation editor."));
}

inline QWidget *StubWindowContents::captureVaultContent(const QElapsedTimer &) {
    return StubWindowParts::page(QStringLiteral("Capture Vault"),
                                 QStringLiteral("Test stand-in for the Capture Vault browser."));
}

inline QWidget *StubWindowContents::trimContent(const PendingRecording &recording) {
    return StubWindowParts::page(QStringLiteral("Trim Recording"),
                                 QStringLiteral("Test stand-in for the trim editor."));
}

inline QWidget *StubWindowContents::recorderPanelContent() {
    // The panel has no title bar: its own button closes it.
    auto *close = new QPushButton(QStringLiteral("Close"));
    // window() is looked up at the click, not here: the button has no parent yet, and the panel is
    // put into its window only later. With the button as context, the connection ends when the
    // button is destroyed.
    QObject::connect(close, &QPushButton::clicked, close, [close] { close->window()->close(); });
    auto *widget = StubWindowParts::page(QStringLiteral("Recorder"),
                                         QStringLiteral("Test stand-in for the recorder panel."), close);
    // Makes the panel paint its own background from the palette rather than rely on what lies
    // behind it.
    widget->setAutoFillBackground(true);
    return widget;
}

inline QWidget *StubWindowContents::onboardingContent(std::function<void()> onDone) {
    auto *done = new QPushButton(QStringLiteral("Close"));
    // The lambda keeps its own copy of onDone, which must hold a callable: calling an empty
    // std::function throws.
    QObject::connect(done, &QPushButton::clicked, done, [onDone] { onDone(); });
    return StubWindowParts::page(QStringLiteral("Welcome to Quibra"),
                                 QStringLiteral("Test stand-in for the first-run guide."), done);
}

inline QWidget *StubWindowContents::aboutContent() {
    return StubWindowParts::page(QStringLiteral("About Quibra"),
                                 QStringLiteral("Version %1").arg(QApplication::applicationVersion()));
}

// The page starts with an empty text that selectSettingsTab() fills, so the first tab and later
// switches take the same path.
inline QWidget *StubWindowContents::settingsContent(const QString &tab) {
    auto *widget = StubWindowParts::page(QStringLiteral("Preferences"), QString());
    selectSettingsTab(widget, tab);
    return widget;
}

// Expects a widget made by settingsContent(). For "capture" the text names the Capture tab and the
// property becomes "capture"; an empty tab shows General and stores "general".
inline void StubWindowContents::selectSettingsTab(QWidget *content, const QString &tab) {
    if (auto *text = content->findChild<QLabel *>(QStringLiteral("placeholderText"))) {
        text->setText(
            QStringLiteral("Test stand-in for the %1 tab of the preferences.").arg(StubWindowParts::tabTitle(tab)));
    }
    // Stores the identifier as given, not the title, so an unknown tab keeps its own name here
    // while the text says General.
    content->setProperty("selectedTab", tab.isEmpty() ? QStringLiteral("general") : tab);
}

inline QWidget *StubWindowContents::uploadCardContent() {
    return StubWindowParts::card(QStringLiteral("Test stand-in for upload progress."));
}

inline QWidget *StubWindowContents::quickAccessCardContent(std::function<void()> onAnnotate) {
    auto *annotate = new QPushButton(QStringLiteral("Annotate"));
    // Clicking the button doesn't move the keyboard focus to it.
    annotate->setFocusPolicy(Qt::NoFocus);
    QObject::connect(annotate, &QPushButton::clicked, annotate, [onAnnotate] { onAnnotate(); });
    return StubWindowParts::card(QStringLiteral("Test stand-in for the quick actions."), annotate);
}
