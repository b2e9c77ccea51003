/*
 * Sets up a recorder control panel over fake devices, engine, settings and notifier, so that a
 * test can drive the real widgets and read the results from the fakes. The constructor fills the
 * device lists first, asks the recorder to read them, and then builds the panel inside a hidden
 * window. The lists arrive later through the event loop, so a test waits for them before using the
 * menus.
 */
#pragma once

#include "recording/engine/EngineFakes.h"
#include "recording/session/SessionFakes.h"

#include "core/AppEvents.h"
#include "recording/panel/RecorderControlPanel.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The palettes the pictures are taken in.
inline QPalette lightPalette() {
    QPalette palette(QColor(236, 236, 236));
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    return palette;
}

inline QPalette darkPalette() {
    // Roles not set below keep their light values.
    QPalette palette = lightPalette();
    palette.setColor(QPalette::Window, QColor(40, 40, 44));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::Text, QColor(235, 235, 235));
    palette.setColor(QPalette::Button, QColor(60, 60, 64));
    palette.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    return palette;
}

// Writes a picture of `widget` for a person to look at.
inline void saveScreen(QWidget &widget, const QString &name) {
    QDir().mkpath(QUIBRA_SCREENS_DIR);
    widget.grab().save(QDir(QUIBRA_SCREENS_DIR).filePath(name + ".png"));
}

// The panel over a recorder of fakes, in a window named like the shell's
// recorder window, with a camera probe and a sound source the test sets.
struct PanelFixture {
    // The panel holds references into these members, so they stand before the window: members are
    // destroyed in reverse order, and the panel goes first.
    SessionRig rig;
    AppEvents events;
    bool cameraAccess = true;
    std::shared_ptr<ToneBackend> audio = std::make_shared<ToneBackend>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RecorderControlPanel *panel = nullptr;

    PanelFixture() {
        rig.devices.cams = {{"/dev/video0", "Integrated Camera"}, {"/dev/video2", "USB Camera"}};
        rig.devices.mics = {{"mic", "Microphone"}, {"usb", "USB Microphone"}};
        rig.devices.clientWindows = {{11, "Budget", "Sheets", 500, QRect(0, 0, 800, 600), true},
                                     {12, "Notes", "", 501, QRect(0, 0, 800, 600), true}};
        rig.recorder->refreshDevices();
        window->setObjectName("recorder");
        // The unique_ptr owns the window, so closing it must only hide it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The probe reads cameraAccess at each call, so a test can change it later.
        panel = new RecorderControlPanel(
            {*rig.recorder, rig.settings, rig.notifier, events, [this] { return cameraAccess; }, audio});
        layout->addWidget(panel);
    }

    template <typename T>
    T *find(const char *name) const {
        // Null when no child has both this name and this type.
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
};
