#pragma once

#include <QObject>

// What the shell reads of the permission probes.
class PermissionsSource : public QObject {
    Q_OBJECT
public:
    explicit PermissionsSource(QObject *parent = nullptr) : QObject(parent) {}
    virtual void refresh() = 0;
    // The same without making the caller wait for the checks.
    virtual void refreshInBackground() { refresh(); }
    // Something that records or shows the microphone's grant is in use:
    // the sound server is asked from now on.
    virtual void wantSoundCheck() {}
    // Screen capture is not possible: the first-run window should show.
    virtual bool needsOnboarding() const = 0;
    virtual bool screenRecordingGranted() const = 0;

Q_SIGNALS:
    void grantedChanged();
};
