#pragma once

#include "recording/panel/MiniSegmented.h"

#include <QWidget>

#include <functional>

class AreaChip;
class MicMeter;
class NativeQualityRow;
class PanelRow;
class QComboBox;
class QLabel;
class RecorderManager;
class ScopeSelector;
class SettingsModel;
class TogglePill;
class UserNotifier;

// The set-up section of the recorder panel: scope, target, microphone with
// its meter, camera, system audio, quality, frame rate and countdown,
// cursor, and the window note. Every choice is written straight into the
// recorder or the settings, and read back from them at each refresh.
class RecorderSetupSection : public QWidget {
    Q_OBJECT
public:
    struct Services {
        RecorderManager &recorder;
        SettingsModel &settings;
        UserNotifier &notifier;
        // Whether a camera may be opened now; empty: it may.
        std::function<bool()> cameraAccess;
    };

    explicit RecorderSetupSection(Services services, QWidget *parent = nullptr);

    // Reads the recorder and the settings again.
    void refresh();

    // The two switches.
    bool micOn() const;
    void setMicOn(bool on);
    bool cameraOn() const;
    void setCameraOn(bool on);

    MicMeter *meter() const { return m_meter; }

private:
    QWidget *buildTargetRows();
    QWidget *buildMicrophoneRow();
    QWidget *buildCameraRow();
    QWidget *buildFrameRateLine();
    void refreshMenus();

    Services m_s;
    ScopeSelector *m_scope = nullptr;
    PanelRow *m_displayRow = nullptr;
    PanelRow *m_windowRow = nullptr;
    PanelRow *m_areaRow = nullptr;
    QComboBox *m_displayMenu = nullptr;
    QComboBox *m_windowMenu = nullptr;
    QLabel *m_noWindows = nullptr;
    AreaChip *m_areaChip = nullptr;
    MicMeter *m_meter = nullptr;
    TogglePill *m_micSwitch = nullptr;
    QComboBox *m_micMenu = nullptr;
    QLabel *m_cameraScreenAndArea = nullptr;
    QWidget *m_cameraControls = nullptr;
    TogglePill *m_cameraSwitch = nullptr;
    QComboBox *m_cameraMenu = nullptr;
    TogglePill *m_systemAudio = nullptr;
    MiniSegmented<QString> *m_quality = nullptr;
    NativeQualityRow *m_nativeQuality = nullptr;
    MiniSegmented<int> *m_fps = nullptr;
    QComboBox *m_countdown = nullptr;
    MiniSegmented<bool> *m_cursor = nullptr;
    QLabel *m_windowNote = nullptr;
};
