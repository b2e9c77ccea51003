#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include "support/LocalThreadPool.h"

#include <cstdint>

// The space the vault's files take, measured off the main thread and shown as
// text ("1.2 GB"). Only the newest measurement publishes its result, so one
// that finishes late never overwrites a newer one. Main thread only.
class VaultDiskUsage : public QObject {
    Q_OBJECT
public:
    explicit VaultDiskUsage(QObject *parent = nullptr);
    ~VaultDiskUsage() override;

    // Measures the files at `paths` (taken on the main thread).
    void measure(const QStringList &paths);
    QString text() const { return m_text; }
    bool isMeasuring() const { return m_runs > 0; }

Q_SIGNALS:
    void changed();

private:
    void arrived(uint64_t generation, int64_t bytes);

    QString m_text;
    uint64_t m_generation = 0;
    int m_runs = 0;
    // Not the global pool: the raster engine's parallel fills wait for that
    // one, and thousands of file sizes would stall repaints.
    LocalThreadPool m_worker;
};
