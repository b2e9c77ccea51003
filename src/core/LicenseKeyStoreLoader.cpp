#include "core/LicenseKeyStoreLoader.h"

#include "core/LicenseKeyStore.h"

#include <QThread>

LicenseKeyStoreLoader::LicenseKeyStoreLoader(LicenseKeyStore &store, QObject *parent) : QObject(parent) {
    // The thread writes m_secret only; QThread::wait() orders that write
    // before any read of it here.
    m_thread.reset(QThread::create([this, &store] { m_secret = store.readSecret(); }));
    m_thread->setObjectName(QStringLiteral("com.dervan.quibra.licensekey"));
    // QThread::finished is emitted on the worker: queued to this object's thread.
    connect(m_thread.get(), &QThread::finished, this, &LicenseKeyStoreLoader::finished, Qt::QueuedConnection);
    m_thread->start();
}

LicenseKeyStoreLoader::~LicenseKeyStoreLoader() {
    m_thread->wait();
}

std::optional<QString> LicenseKeyStoreLoader::wait() {
    m_thread->wait();
    return m_secret;
}
