#pragma once

#include "core/SettingsModel.h"
#include "platform/ClickSource.h"
#include "recording/overlays/EscapeKeyGrab.h"
#include "recording/overlays/WebcamFeed.h"

#include <QTemporaryDir>

// Clicks pressed by the test at a pointer it places.
class FakeClickSource : public ClickSource {
public:
    bool start(PressHandler onPress) override {
        ++starts;
        handler = std::move(onPress);
        return available;
    }
    void stop() override {
        ++stops;
        handler = nullptr;
    }
    bool isRunning() const override { return bool(handler); }
    std::optional<QPoint> pointer() override { return at; }

    // The pointer moves first, so a handler that asks pointer() gets this press's place.
    void press(const QPoint &where) {
        at = where;
        if (handler) handler();
    }

    bool available = true;
    int starts = 0;
    int stops = 0;
    QPoint at;
    PressHandler handler;
};

// Esc as the test presses it.
class FakeEscapeGrab : public EscapeKeyGrab {
public:
    bool grab(std::function<void()> onEscape) override {
        handler = std::move(onEscape);
        ++grabs;
        return true;
    }
    void release() override { handler = nullptr; }
    bool held() const { return bool(handler); }
    void press() {
        if (handler) handler();
    }

    std::function<void()> handler;
    int grabs = 0;
};

// A camera the test feeds by hand.
class FakeWebcamFeed : public WebcamFeed {
public:
    // Starting the running camera again is not counted: paths a, a, b in a row give starts == 2.
    void start(const VideoDeviceProbe::CaptureDevice &camera) override {
        if (running && device == camera.path) return;
        ++starts;
        device = camera.path;
        running = true;
    }
    void stop() override {
        running = false;
        device.clear();
    }
    bool isRunning() const override { return running; }
    void setFrameSide(int pixels) override { side = pixels; }

    bool running = false;
    int starts = 0;
    int side = 0;
    QString device;
};

// A private settings file.
struct OverlaySettings {
    // Declared before the settings, whose paths come from it; it is also destroyed after them.
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
};
