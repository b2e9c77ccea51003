#pragma once

#include "recording/session/RecordingScope.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppEvents;
class AudioCaptureBackend;
class MicLevelMonitor;
class QLabel;
class QuickActionTile;
class RecorderManager;
class RecorderSetupSection;
class SettingsModel;
class StartButton;
class UserNotifier;
class VisualEffectView;

// The recorder's set-up panel, the content of the floating "recorder"
// window: header, set-up section and actions on a translucent, rounded
// background. It holds no recording logic: every choice goes straight into
// the recorder or the settings; the start goes to the recorder, which
// closes the panel once it accepts. While shown, the meter follows the
// selected microphone and the webcam bubble follows the camera and scope.
class RecorderControlPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr qreal kCornerRadius = 20;
    static constexpr int kScreenshotDelayMs = 250;

    struct Services {
        RecorderManager &recorder;
        SettingsModel &settings;
        UserNotifier &notifier;
        AppEvents &events;
        // Whether a camera may be opened now (the permissions' probe);
        // empty: it may.
        std::function<bool()> cameraAccess;
        // The meter's sound capture; empty: the sound server.
        std::shared_ptr<AudioCaptureBackend> meterAudio;
    };

    explicit RecorderControlPanel(Services services, QWidget *parent = nullptr);
    ~RecorderControlPanel() override;

    // The needsAreaSelection state: an area take without an area.
    bool needsAreaSelection() const;
    MicLevelMonitor &micMonitor() { return *m_mic; }
    RecorderSetupSection *setupSection() const { return m_setup; }
    VisualEffectView *background() const { return m_background; }

    // The actions.
    void start();
    void openSettings();
    void closePanel();
    void takeScreenshot();

    // Reads the recorder and the settings again.
    void refresh();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Followed {
        std::optional<QString> microphone;
        std::optional<QString> camera;
        RecordingScope scope = RecordingScope::screen;
    };

    QWidget *buildHeader();
    QWidget *buildActions();
    void choicesChanged();
    Followed followed() const;
    void applyMask();
    void fitWindow();

    Services m_s;
    std::unique_ptr<MicLevelMonitor> m_mic;
    VisualEffectView *m_background = nullptr;
    QWidget *m_outline = nullptr;
    RecorderSetupSection *m_setup = nullptr;
    StartButton *m_start = nullptr;
    QWidget *m_tip = nullptr;
    QLabel *m_tipText = nullptr;
    bool m_shown = false;
    Followed m_followed;
};
