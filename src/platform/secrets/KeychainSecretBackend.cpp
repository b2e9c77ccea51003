#include "platform/secrets/KeychainSecretBackend.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QPointer>

namespace {

SecretStatus statusOf(const QKeychain::Job &job) {
    SecretStatus status;
    switch (job.error()) {
        case QKeychain::NoError:
            status.code = SecretStatus::Code::ok;
            break;
        case QKeychain::EntryNotFound:
            status.code = SecretStatus::Code::notFound;
            break;
        default:
            status.code = SecretStatus::Code::failed;
            break;
    }
    status.platformCode = static_cast<int>(job.error());
    status.message = job.errorString();
    return status;
}

SecretStatus runJob(QKeychain::Job &job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    // By signature: the address of the library's signal would have the
    // dynamic linker load the library with the app (see CMakeLists.txt).
    QObject::connect(&job, SIGNAL(finished(QKeychain::Job *)), &loop, SLOT(quit()));
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return statusOf(job);
}

}  // namespace

// Hears one read job's end (its signal connected by signature, as above)
// and hands the outcome on, unless the caller's context went first. The job
// deletes itself after it, and this watcher with it.
class KeychainReadWatcher : public QObject {
    Q_OBJECT
public:
    KeychainReadWatcher(QKeychain::ReadPasswordJob *job, QObject *context, SecretBackend::ReadDone done)
        : QObject(job), m_context(context), m_done(std::move(done)) {
        QObject::connect(job, SIGNAL(finished(QKeychain::Job *)), this, SLOT(jobFinished()));
    }

private Q_SLOTS:
    void jobFinished() {
        auto *job = static_cast<QKeychain::ReadPasswordJob *>(parent());
        if (!m_context) return;
        const SecretStatus status = statusOf(*job);
        m_done(status, status.ok() ? job->binaryData() : QByteArray());
    }

private:
    QPointer<QObject> m_context;
    SecretBackend::ReadDone m_done;
};

SecretStatus KeychainSecretBackend::read(const QString &service, const QString &account, QByteArray *data) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    const SecretStatus status = runJob(job);
    if (status.ok() && data) *data = job.binaryData();
    return status;
}

void KeychainSecretBackend::readLater(const QString &service, const QString &account, QObject *context, ReadDone done) {
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    new KeychainReadWatcher(job, context, std::move(done));
    job->start();
}

SecretStatus KeychainSecretBackend::write(const QString &service, const QString &account, const QByteArray &data) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(data);
    return runJob(job);
}

SecretStatus KeychainSecretBackend::remove(const QString &service, const QString &account) {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    return runJob(job);
}

#include "KeychainSecretBackend.moc"
