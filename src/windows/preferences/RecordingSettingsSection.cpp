/*
 * Builds the recording preferences as cards of rows whose controls are bound to the settings
 * model. Each control reads its setting, writes the user's change back and follows the model's
 * change signal, so no value is stored here. The one part that comes and goes is the Do Not
 * Disturb card, which updateDndCard() creates or deletes to match autoDND().
 */
#include "windows/preferences/RecordingSettingsSection.h"

#include "core/SettingsModel.h"
#include "windows/preferences/DNDStatusRow.h"
#include "windows/preferences/EnumOptions.h"
#include "windows/preferences/SettingsBinding.h"
#include "windows/preferences/SettingsCard.h"

#include <QVBoxLayout>

RecordingSettingsSection::RecordingSettingsSection(SettingsModel &settings, DNDManager *dnd, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dnd(dnd) {
    using namespace SettingsBinding;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // The lambdas below keep this pointer for as long as their pickers live, so the settings must
    // outlive the section.
    SettingsModel *s = &settings;

    auto *quality = new SettingsCard(QStringLiteral("Quality"));
    // Each option pairs the text shown with the value stored: picking "4K" writes "4k", and
    // "1080p" writes "1080". The stored value must have the type and spelling the getter returns
    // for the picker to find it again.
    quality->addRow(new SettingsRow(QStringLiteral("Default Resolution"), QString(),
                                    picker(
                                        settings, {{"720p", "720", {}}, {"1080p", "1080", {}}, {"4K", "4k", {}}}, 120,
                                        [s] { return QVariant(s->defaultResolution()); },
                                        [s](const QVariant &v) { s->setDefaultResolution(v.toString()); },
                                        &SettingsModel::defaultResolutionChanged)));
    quality->addRow(new SettingsRow(
        QStringLiteral("Default Frame Rate"), QString(),
        picker(
            settings, {{"30 FPS", 30, {}}, {"60 FPS", 60, {}}}, 120, [s] { return QVariant(s->defaultFps()); },
            [s](const QVariant &v) { s->setDefaultFps(v.toInt()); }, &SettingsModel::defaultFpsChanged)));
    layout->addWidget(quality);

    auto *behavior = new SettingsCard(QStringLiteral("Behavior"));
    behavior->addRow(new SettingsRow(
        QStringLiteral("Click Animation"), QStringLiteral("Cursor effect shown while recording"),
        picker(
            settings, enumOptions<ClickAnimationType>(), 190, [s] { return QVariant(enumText(s->clickAnimation())); },
            [s](const QVariant &v) {
                // The picker carries enum values as text. Text that names no known animation is
                // stored as doubleRipple instead of being ignored.
                s->setClickAnimation(
                    enumFromText<ClickAnimationType>(v.toString()).value_or(ClickAnimationType::doubleRipple));
            },
            &SettingsModel::clickAnimationChanged)));
    // Off is stored as 0 seconds, so the setting needs no separate on/off flag.
    behavior->addRow(new SettingsRow(
        QStringLiteral("Countdown"), QStringLiteral("Delay before recording starts"),
        picker(
            settings, {{"Off", 0, {}}, {"3 seconds", 3, {}}, {"5 seconds", 5, {}}, {"10 seconds", 10, {}}}, 140,
            [s] { return QVariant(s->recordingCountdown()); },
            [s](const QVariant &v) { s->setRecordingCountdown(v.toInt()); },
            &SettingsModel::recordingCountdownChanged)));
    behavior->addRow(new SettingsRow(
        QStringLiteral("After Recording"), QStringLiteral("What happens when you stop recording"),
        picker(
            settings, enumOptions<PostRecordingAction>(), 160,
            [s] { return QVariant(enumText(s->postRecordingAction())); },
            [s](const QVariant &v) {
                // Unknown text falls back to trim here.
                s->setPostRecordingAction(
                    enumFromText<PostRecordingAction>(v.toString()).value_or(PostRecordingAction::trim));
            },
            &SettingsModel::postRecordingActionChanged)));
    behavior->addRow(new SettingsRow(
        QStringLiteral("Auto Do Not Disturb"), QStringLiteral("Silence notifications while recording"),
        toggle(settings, &SettingsModel::autoDND, &SettingsModel::setAutoDND, &SettingsModel::autoDNDChanged)));
    behavior->addRow(new SettingsRow(
        QStringLiteral("Show Cursor"), QStringLiteral("Include the mouse pointer in recordings"),
        toggle(settings, &SettingsModel::showCursorInRecording, &SettingsModel::setShowCursorInRecording,
               &SettingsModel::showCursorInRecordingChanged)));
    layout->addWidget(behavior);

    // Listening to the model, not to the switch above, also catches changes made elsewhere. The
    // direct call after it sets the initial state, because the signal reports only later changes.
    connect(&settings, &SettingsModel::autoDNDChanged, this, &RecordingSettingsSection::updateDndCard);
    updateDndCard();
}

// The Do Not Disturb card exists exactly while automatic Do Not Disturb is
// on; switching it on builds a fresh row, which checks again.
void RecordingSettingsSection::updateDndCard() {
    const bool wanted = m_settings.autoDND();
    // Nothing to do when the card already matches the setting, so a repeated signal neither adds a
    // second card nor rebuilds the row.
    if (wanted == (m_dndCard != nullptr)) return;
    if (!wanted) {
        // The row is a child of the card and dies with it. Both pointers are cleared so that the
        // test above and dndStatusRow() do not see deleted objects.
        delete m_dndCard;
        m_dndCard = nullptr;
        m_dndRow = nullptr;
        return;
    }
    m_dndCard = new SettingsCard(QStringLiteral("Do Not Disturb Setup"));
    m_dndRow = new DNDStatusRow(m_dnd);
    m_dndCard->addRow(m_dndRow);
    // Appended last, so the card appears below Behavior each time it is rebuilt.
    layout()->addWidget(m_dndCard);
}

SettingsRow *RecordingSettingsSection::row(const QString &title) const {
    // The search is recursive, because rows sit inside the panels of their cards. The title must
    // match exactly, including case; null means no such row.
    for (SettingsRow *row : findChildren<SettingsRow *>()) {
        if (row->title() == title) return row;
    }
    return nullptr;
}
