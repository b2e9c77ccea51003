#pragma once

#include "vault-window/VaultDetailSources.h"

#include <QHash>
#include <QStringList>

// Fakes of the services the detail pane reads: each answers from fields a
// test sets and records the calls it gets.

class FakeVideoUploads : public VaultVideoUploads {
public:
    QString activePath;
    VaultDetail::ActiveUpload active;
    QHash<QString, QString> failed;  // path → message
    QHash<QString, double> reached;  // path → fraction on the host
    QStringList changedSinceUpload;  // paths whose link shows an earlier version
    int pauses = 0;

    std::optional<VaultDetail::ActiveUpload> activeUpload(const QString &filePath) const override {
        if (activePath.isEmpty() || activePath != filePath) return std::nullopt;
        return active;
    }
    std::optional<VaultDetail::FailedUpload> failedUpload(const QString &filePath) const override {
        if (!failed.contains(filePath)) return std::nullopt;
        // How the uploader tells them apart: by the kept message.
        using Stop = VaultDetail::FailedUpload::Stop;
        const QString message = failed.value(filePath);
        const Stop stop = message.startsWith(QStringLiteral("Paused"))        ? Stop::paused
                          : message.startsWith(QStringLiteral("Interrupted")) ? Stop::interrupted
                                                                              : Stop::failed;
        std::optional<double> progress;
        if (reached.contains(filePath)) progress = reached.value(filePath);
        return VaultDetail::FailedUpload{message, progress, stop};
    }
    bool hostsEarlierVersion(const QString &filePath, const QString &) const override {
        return changedSinceUpload.contains(filePath);
    }
    void pauseActiveUpload() override { ++pauses; }
};

class FakeProcessing : public VaultProcessing {
public:
    QHash<QString, VaultDetail::Processing> states;
    QStringList watched;

    std::optional<VaultDetail::Processing> state(const QString &videoID) const override {
        if (!states.contains(videoID)) return std::nullopt;
        return states.value(videoID);
    }
    void watchIfNeeded(const QString &videoID) override { watched << videoID; }
};

class FakeRecorder : public VaultRecorder {
public:
    bool pending = false;
    QStringList reTrims;

    bool hasPendingRecording() const override { return pending; }
    void beginReTrim(const CaptureHistoryRecord &record) override { reTrims << record.title; }
};
