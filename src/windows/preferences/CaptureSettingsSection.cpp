/*
 * Lays out the Capture tab as four cards whose controls are bound straight to the settings model.
 * Each picker or toggle gets a way to read its setting, a way to write it and the model's change
 * signal, so the constructor is mostly a list of bindings. What a binding can't express falls to
 * update(): the subtitles that follow the chosen value, and whether the auto-dismiss row applies.
 * It runs once when the rows exist and again when the post-capture action or the scroll mode
 * changes.
 */
#include "windows/preferences/CaptureSettingsSection.h"

#include "core/SettingsModel.h"
#include "windows/preferences/EnumOptions.h"
#include "windows/preferences/SettingsBinding.h"
#include "windows/preferences/SettingsCard.h"

#include <QVBoxLayout>

namespace {

// The switch has no default, so a compiler with enum warnings on can point out an action added
// without a symbol. A value outside the enum gets the null string at the end.
QString postCaptureSymbol(PostCaptureAction action) {
    switch (action) {
        case PostCaptureAction::showOverlay:
            return QStringLiteral("rectangle.on.rectangle");
        case PostCaptureAction::openEditor:
            return QStringLiteral("pencil.tip.crop.circle");
        case PostCaptureAction::uploadToCloud:
            return QStringLiteral("icloud.and.arrow.up");
        case PostCaptureAction::copyOnly:
            return QStringLiteral("doc.on.doc");
        case PostCaptureAction::saveOnly:
            return QStringLiteral("folder");
    }
    return {};
}

// Turns pairs into picker options in the order given: {"2 seconds", 2} becomes an option labelled
// "2 seconds" that carries 2, with its third field left empty. The labels are copied into
// QStrings, so the list need not outlive the call.
std::vector<SettingsPicker::Option> intOptions(std::initializer_list<std::pair<const char *, int>> entries) {
    std::vector<SettingsPicker::Option> options;
    for (const auto &[label, value] : entries) options.push_back({QString::fromUtf8(label), value, QString()});
    return options;
}

}  // namespace

// Static, so the text can be had without building the tab. update() puts it under the first row,
// so a change to what an action does calls for a change here.
QString CaptureSettingsSection::postCaptureSubtitle(PostCaptureAction action) {
    switch (action) {
        case PostCaptureAction::showOverlay:
            return QStringLiteral("Show the capture with quick actions, as now");
        case PostCaptureAction::openEditor:
            return QStringLiteral("Jump straight into the annotation editor");
        case PostCaptureAction::uploadToCloud:
            return QStringLiteral("Upload immediately and copy the link");
        case PostCaptureAction::copyOnly:
            return QStringLiteral("Copy to the clipboard and get out of the way");
        case PostCaptureAction::saveOnly:
            return QStringLiteral("Write to your save folder, no interruption");
    }
    return {};
}

// The underscore in auto_ is there because `auto` is a reserved word. A mode outside the enum
// gives the null string, which leaves the row without a subtitle.
QString CaptureSettingsSection::scrollModeSubtitle(ScrollCaptureMode mode) {
    switch (mode) {
        case ScrollCaptureMode::auto_:
            return QStringLiteral("Quibra scrolls and stops at the bottom automatically");
        case ScrollCaptureMode::manual:
            return QStringLiteral("You scroll; Quibra captures live and stitches on Done");
        case ScrollCaptureMode::autoThenManual:
            return QStringLiteral("Auto-scroll, but switch to manual if the page won't move");
    }
    return {};
}

CaptureSettingsSection::CaptureSettingsSection(SettingsModel &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings) {
    using namespace SettingsBinding;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // The lambdas below run long after the constructor has returned, so they hold this pointer by
    // value. The model must outlive the controls.
    SettingsModel *s = &settings;

    auto *after = new SettingsCard(QStringLiteral("After Capture"));
    // The empty subtitle is filled by update(), which is why the row is kept in a member. The
    // picker carries the action as text: enumText() writes it and enumFromVariant() turns the
    // choice back, with showOverlay as the fallback.
    m_afterCapture = new SettingsRow(
        QStringLiteral("When a Snip Is Taken"), QString(),
        picker(
            settings, enumOptions<PostCaptureAction>(postCaptureSymbol), 190,
            [s] { return QVariant(enumText(s->postCaptureAction())); },
            [s](const QVariant &v) { s->setPostCaptureAction(enumFromVariant(v, PostCaptureAction::showOverlay)); },
            &SettingsModel::postCaptureActionChanged));
    after->addRow(m_afterCapture);
    layout->addWidget(after);

    auto *quick = new SettingsCard(QStringLiteral("Quick Access"));
    // Kept in a member so that update() can switch its availability. The value is in seconds and 0
    // stands for "Never", so whoever reads the setting must take 0 as no time limit, not as no
    // delay.
    m_autoDismiss = new SettingsRow(QStringLiteral("Auto-Dismiss After"),
                                    QStringLiteral("How long the post-capture popup stays open"),
                                    picker(
                                        settings,
                                        intOptions({{"2 seconds", 2},
                                                    {"3 seconds", 3},
                                                    {"4 seconds", 4},
                                                    {"5 seconds", 5},
                                                    {"8 seconds", 8},
                                                    {"14 seconds", 14},
                                                    {"30 seconds", 30},
                                                    {"Never", 0}}),
                                        140, [s] { return QVariant(s->quickAccessAutoDismissSeconds()); },
                                        [s](const QVariant &v) { s->setQuickAccessAutoDismissSeconds(v.toInt()); },
                                        &SettingsModel::quickAccessAutoDismissSecondsChanged));
    quick->addRow(m_autoDismiss);
    // An on/off setting needs no conversion, so the toggle takes the model's getter and setter
    // directly instead of lambdas.
    quick->addRow(new SettingsRow(
        QStringLiteral("Auto-Copy to Clipboard"), QStringLiteral("Copy screenshots the instant they're captured"),
        toggle(settings, &SettingsModel::autoCopyScreenshots, &SettingsModel::setAutoCopyScreenshots,
               &SettingsModel::autoCopyScreenshotsChanged)));
    // Unlike Auto-Dismiss, this row stays available whatever the action is, since the corner
    // serves upload progress too.
    quick->addRow(new SettingsRow(
        QStringLiteral("Popup Corner"), QStringLiteral("Where Quick Access and Upload progress appear"),
        picker(
            settings, enumOptions<ScreenCorner>(), 140, [s] { return QVariant(enumText(s->hudCorner())); },
            [s](const QVariant &v) { s->setHudCorner(enumFromVariant(v, ScreenCorner::bottomRight)); },
            &SettingsModel::hudCornerChanged)));
    layout->addWidget(quick);

    auto *scroll = new SettingsCard(QStringLiteral("Scroll Snip"));
    m_scrollMode = new SettingsRow(
        QStringLiteral("Scroll Mode"), QString(),
        picker(
            settings, enumOptions<ScrollCaptureMode>(), 210, [s] { return QVariant(enumText(s->scrollCaptureMode())); },
            [s](const QVariant &v) { s->setScrollCaptureMode(enumFromVariant(v, ScrollCaptureMode::auto_)); },
            &SettingsModel::scrollCaptureModeChanged));
    scroll->addRow(m_scrollMode);
    layout->addWidget(scroll);

    auto *vault = new SettingsCard(QStringLiteral("Capture Vault"));
    // The age is stored in days, so "6 months" is 180 and "1 year" 365 rather than calendar spans,
    // and 0 stands for "Forever".
    vault->addRow(new SettingsRow(
        QStringLiteral("Keep captures for"),
        QStringLiteral("Older captures move to the Trash, so you can still get them back. Anything saved to your "
                       "own folder is left alone."),
        picker(
            settings,
            intOptions(
                {{"7 days", 7}, {"30 days", 30}, {"90 days", 90}, {"6 months", 180}, {"1 year", 365}, {"Forever", 0}}),
            120, [s] { return QVariant(s->historyRetentionDays()); },
            [s](const QVariant &v) { s->setHistoryRetentionDays(v.toInt()); },
            &SettingsModel::historyRetentionDaysChanged)));
    // A setting apart from the age above: choosing "Forever" there leaves this count as it is. The
    // list has no entry for "no limit"; it ends at 1000.
    vault->addRow(new SettingsRow(
        QStringLiteral("Keep at most"),
        QStringLiteral("When the vault is fuller than this, the oldest move to the Trash first."),
        picker(
            settings, intOptions({{"50", 50}, {"150", 150}, {"300", 300}, {"1000", 1000}}), 90,
            [s] { return QVariant(s->historyMaxItems()); },
            [s](const QVariant &v) { s->setHistoryMaxItems(v.toInt()); }, &SettingsModel::historyMaxItemsChanged)));
    layout->addWidget(vault);

    // These two settings affect something outside their own control, so they need a connection
    // here; the others are served by their bindings.
    connect(&settings, &SettingsModel::postCaptureActionChanged, this, &CaptureSettingsSection::update);
    connect(&settings, &SettingsModel::scrollCaptureModeChanged, this, &CaptureSettingsSection::update);
    // Has to come after the rows are made, since update() uses the three row members without a
    // null check.
    update();
}

// Hides QWidget::update() within this class. It works out its three results afresh from the
// settings, so it makes no difference which signal called it.
void CaptureSettingsSection::update() {
    const PostCaptureAction action = m_settings.postCaptureAction();
    m_afterCapture->setSubtitle(postCaptureSubtitle(action));
    // The time applies to the overlay popup alone. With openEditor chosen the row becomes
    // unavailable, but the stored seconds are not touched here and still stand when showOverlay is
    // chosen again.
    m_autoDismiss->setAvailable(action == PostCaptureAction::showOverlay);
    m_scrollMode->setSubtitle(scrollModeSubtitle(m_settings.scrollCaptureMode()));
}

SettingsRow *CaptureSettingsSection::row(const QString &title) const {
    // The rows sit inside the cards, not directly under this widget, and findChildren() searches
    // the deeper levels too. The title must match exactly: "Popup Corner" finds its row, "Popup
    // corner" gives null. The first match is returned, so titles should stay unique.
    for (SettingsRow *row : findChildren<SettingsRow *>()) {
        if (row->title() == title) return row;
    }
    return nullptr;
}
