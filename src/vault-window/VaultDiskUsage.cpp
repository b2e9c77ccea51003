#include "vault-window/VaultDiskUsage.h"
#include "support/WorkerPool.h"

#include "capture/vault/CaptureFileFacts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

VaultDiskUsage::VaultDiskUsage(QObject *parent) : QObject(parent) {
    m_worker.setMaxThreadCount(1);
}

VaultDiskUsage::~VaultDiskUsage() {
    m_worker.waitForDone();
}

void VaultDiskUsage::measure(const QStringList &paths) {
    const uint64_t generation = ++m_generation;
    ++m_runs;
    QPointer<VaultDiskUsage> self(this);
    WorkerPool::start(
        [self, paths, generation] {
            const int64_t bytes = CaptureFileFacts::totalBytes(paths);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, bytes, generation] {
                    if (self) self->arrived(generation, bytes);
                },
                Qt::QueuedConnection);
        },
        &m_worker);
}

void VaultDiskUsage::arrived(uint64_t generation, int64_t bytes) {
    --m_runs;
    if (generation != m_generation) return;
    // Decimal units, as the desktop's file managers show sizes.
    m_text = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    Q_EMIT changed();
}
