#include "platform/secrets/KeychainSecretBackend.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace {

SecretStatus runJob(QKeychain::Job &job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    // By signature: the address of the library's signal would have the
    // dynamic linker load the library with the app (see CMakeLists.txt).
    QObject::connect(&job, SIGNAL(finished(QKeychain::Job *)), &loop, SLOT(quit()));
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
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

}  // namespace

SecretStatus KeychainSecretBackend::read(const QString &service, const QString &account, QByteArray *data) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    const SecretStatus status = runJob(job);
    if (status.ok() && data) *data = job.binaryData();
    return status;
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
