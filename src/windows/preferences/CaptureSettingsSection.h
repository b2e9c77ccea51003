#pragma once

#include "core/SettingsEnums.h"

#include <QWidget>

class SettingsModel;
class SettingsPicker;
class SettingsRow;

// The Capture tab: what follows a still capture, the quick-access card,
// the Scroll Snip mode and how long and how many captures the vault keeps.
// Every control writes its setting at once; the services read them when
// they next need them.
class CaptureSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit CaptureSettingsSection(SettingsModel &settings, QWidget *parent = nullptr);

    static QString postCaptureSubtitle(PostCaptureAction action);
    static QString scrollModeSubtitle(ScrollCaptureMode mode);

    // The rows, by title (tests).
    SettingsRow *row(const QString &title) const;

private:
    void update();

    SettingsModel &m_settings;
    SettingsRow *m_afterCapture = nullptr;
    SettingsRow *m_autoDismiss = nullptr;
    SettingsRow *m_scrollMode = nullptr;
};
