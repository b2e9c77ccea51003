#pragma once

#include <QObject>
#include <QString>

// The few settings the Capture Vault store reads, with their change signals.
// The store depends on this rather than on the whole settings model, so tests
// and other hosts can hand it plain values.
class VaultSettings : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~VaultSettings() override = default;

    // New still captures go to the save folder (else to the vault's Media).
    virtual bool autoSaveScreenshots() const = 0;
    // The save folder that exists now (the stored one, else the default).
    virtual QString saveDirectory() const = 0;
    virtual bool notificationSoundsEnabled() const = 0;
    virtual bool textRecognition() const = 0;
    // Retention of captures kept in Media: days (below 1 keeps forever) and count.
    virtual int historyRetentionDays() const = 0;
    virtual int historyMaxItems() const = 0;

Q_SIGNALS:
    void saveDirectoryChanged();
    void retentionChanged();
    void textRecognitionChanged();
};
