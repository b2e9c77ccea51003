// Accessors of the stored settings: each reads its key through the typed
// reader and writes through TypedSettings::write(), signalling only a real change.
#include "core/SettingsModel.h"

// Defines getter and setter of one property. #name makes the property's name the settings key, and
// the setter and signal names are pasted together, so both spellings must match the header's
// declarations exactly; Name is passed separately because the preprocessor can't capitalise. The
// old value is read before the write, as name() would return the new one afterwards, and the
// signal follows the write, so observers calling the getter see the new value. With defaultFps
// missing from the file, setDefaultFps(60) still calls write() but emits nothing, because the
// fallback already read as 60.
#define QUIBRA_SETTING(Type, ParamType, name, Name, reader, fallback, stored) \
    Type SettingsModel::name() const {                                        \
        return m_values.reader(#name, fallback);                              \
    }                                                                         \
    void SettingsModel::set##Name(ParamType value) {                          \
        const Type old = name();                                              \
        m_values.write(#name, stored);                                        \
        if (!(old == value)) Q_EMIT name##Changed();                          \
    }

// The arguments after the names are the TypedSettings reader, the fallback and the expression to
// store, which is evaluated inside the setter, where value is in scope. Enumerations pair readEnum
// with enumText(value), so that the text written is one the reader can match. Renaming a property
// also changes its key, and values under the old key are no longer read. A new fallback takes
// effect for everyone whose file lacks that key, since reading doesn't store it. A shortcut's key
// code and modifiers are separate settings with separate signals, so between the two setters
// observers see a mixed pair.
QUIBRA_SETTING(QString, const QString &, recordingPath, RecordingPath, readString, QString(), value)
QUIBRA_SETTING(QString, const QString &, defaultResolution, DefaultResolution, readString, QStringLiteral("1080"),
               value)
QUIBRA_SETTING(int, int, defaultFps, DefaultFps, readInt, 60, value)
QUIBRA_SETTING(bool, bool, launchAtStartup, LaunchAtStartup, readBool, false, value)
QUIBRA_SETTING(ClickAnimationType, ClickAnimationType, clickAnimation, ClickAnimation, readEnum<ClickAnimationType>,
               ClickAnimationType::doubleRipple, enumText(value))
QUIBRA_SETTING(PostRecordingAction, PostRecordingAction, postRecordingAction, PostRecordingAction,
               readEnum<PostRecordingAction>, PostRecordingAction::trim, enumText(value))
QUIBRA_SETTING(PostCaptureAction, PostCaptureAction, postCaptureAction, PostCaptureAction, readEnum<PostCaptureAction>,
               PostCaptureAction::showOverlay, enumText(value))
QUIBRA_SETTING(bool, bool, autoDND, AutoDND, readBool, true, value)
QUIBRA_SETTING(bool, bool, textRecognition, TextRecognition, readBool, true, value)
QUIBRA_SETTING(ScrollCaptureMode, ScrollCaptureMode, scrollCaptureMode, ScrollCaptureMode, readEnum<ScrollCaptureMode>,
               ScrollCaptureMode::auto_, enumText(value))
QUIBRA_SETTING(bool, bool, showCursorInRecording, ShowCursorInRecording, readBool, true, value)
QUIBRA_SETTING(int, int, recordingCountdown, RecordingCountdown, readInt, 3, value)
QUIBRA_SETTING(bool, bool, notificationSoundsEnabled, NotificationSoundsEnabled, readBool, true, value)
QUIBRA_SETTING(bool, bool, autoCopyScreenshots, AutoCopyScreenshots, readBool, false, value)
QUIBRA_SETTING(bool, bool, autoSaveScreenshots, AutoSaveScreenshots, readBool, false, value)
QUIBRA_SETTING(int, int, quickAccessAutoDismissSeconds, QuickAccessAutoDismissSeconds, readInt, 14, value)
QUIBRA_SETTING(ScreenCorner, ScreenCorner, hudCorner, HudCorner, readEnum<ScreenCorner>, ScreenCorner::bottomRight,
               enumText(value))
QUIBRA_SETTING(int, int, historyRetentionDays, HistoryRetentionDays, readInt, 180, value)
QUIBRA_SETTING(int, int, historyMaxItems, HistoryMaxItems, readInt, 150, value)
QUIBRA_SETTING(QString, const QString &, defaultAnnotationToolRaw, DefaultAnnotationToolRaw, readString,
               QStringLiteral("pen"), value)
QUIBRA_SETTING(QString, const QString &, defaultAnnotationColorHex, DefaultAnnotationColorHex, readString,
               QStringLiteral("FF3B30"), value)
QUIBRA_SETTING(double, double, defaultAnnotationStrokeWidth, DefaultAnnotationStrokeWidth, readDouble, 4.0, value)
QUIBRA_SETTING(int, int, hotkeyFullSnipKeyCode, HotkeyFullSnipKeyCode, readInt, 8, value)
QUIBRA_SETTING(int, int, hotkeyFullSnipModifiers, HotkeyFullSnipModifiers, readInt, 4352, value)
QUIBRA_SETTING(int, int, hotkeyAreaSnipKeyCode, HotkeyAreaSnipKeyCode, readInt, 7, value)
QUIBRA_SETTING(int, int, hotkeyAreaSnipModifiers, HotkeyAreaSnipModifiers, readInt, 4352, value)
QUIBRA_SETTING(int, int, hotkeyScrollSnipKeyCode, HotkeyScrollSnipKeyCode, readInt, 1, value)
QUIBRA_SETTING(int, int, hotkeyScrollSnipModifiers, HotkeyScrollSnipModifiers, readInt, 4352, value)
QUIBRA_SETTING(int, int, hotkeyStartRecordingKeyCode, HotkeyStartRecordingKeyCode, readInt, 15, value)
QUIBRA_SETTING(int, int, hotkeyStartRecordingModifiers, HotkeyStartRecordingModifiers, readInt, 4352, value)
QUIBRA_SETTING(int, int, hotkeyCaptureVaultKeyCode, HotkeyCaptureVaultKeyCode, readInt, 9, value)
QUIBRA_SETTING(int, int, hotkeyCaptureVaultModifiers, HotkeyCaptureVaultModifiers, readInt, 4352, value)
QUIBRA_SETTING(int, int, hotkeyStopRecordingKeyCode, HotkeyStopRecordingKeyCode, readInt, 14, value)
QUIBRA_SETTING(int, int, hotkeyStopRecordingModifiers, HotkeyStopRecordingModifiers, readInt, 4352, value)
