#include "platform/storage/KeychainProtectedStorage.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_LINUX
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

#include <memory>

namespace brevlin {

namespace {

const char *errorName(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError: return "no error";
    case QKeychain::EntryNotFound: return "entry not found";
    case QKeychain::CouldNotDeleteEntry: return "could not delete entry";
    case QKeychain::AccessDeniedByUser: return "access denied by user";
    case QKeychain::AccessDenied: return "access denied";
    case QKeychain::NoBackendAvailable: return "no backend available";
    case QKeychain::NotImplemented: return "not implemented";
    case QKeychain::OtherError: return "other error";
    }
    return "unknown error";
}

ProtectedStorageErrorKind kindOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return ProtectedStorageErrorKind::unavailable;
    default:
        // qtkeychain reports a Secret Service that is not running as a plain "other error"; the
        // bus tells us whether that is what happened.
        return KeychainProtectedStorage::isSecretServiceReachable() ? ProtectedStorageErrorKind::other
                                                                    : ProtectedStorageErrorKind::unavailable;
    }
}

// qtkeychain's own text may quote D-Bus details but never the secret; it is kept for diagnosis.
ProtectedStorageError errorOf(const char *operation, const QKeychain::Job &job) {
    return ProtectedStorageError{
        {QStringLiteral("Protected storage %1 failed (%2): %3")
             .arg(QLatin1String(operation), QLatin1String(errorName(job.error())), job.errorString())},
        kindOf(job.error())};
}

ProtectedStorageError closedStore(const char *operation) {
    return ProtectedStorageError{{QStringLiteral("Protected storage %1 failed: the keyring is locked or not running")
                                      .arg(QLatin1String(operation))},
                                 ProtectedStorageErrorKind::unavailable};
}

template <typename Job>
QCoro::Task<void> runJob(Job &job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await finished;
}

}  // namespace

KeychainProtectedStorage::KeychainProtectedStorage(QString service) : m_service(std::move(service)) {}

bool KeychainProtectedStorage::isSecretServiceReachable() {
#ifdef Q_OS_LINUX
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    // A service that is merely activatable is not counted: started on demand, its keyring is
    // locked and the first call waits for a prompt.
    return bus.interface()->isServiceRegistered(name);
#else
    return true;
#endif
}

QCoro::Task<bool> KeychainProtectedStorage::isStoreOpen() {
#ifdef Q_OS_LINUX
    if (!isSecretServiceReachable()) co_return false;
    const QString service = QStringLiteral("org.freedesktop.secrets");
    auto bus = QDBusConnection::sessionBus();
    auto aliasCall = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                    QStringLiteral("org.freedesktop.Secret.Service"),
                                                    QStringLiteral("ReadAlias"));
    aliasCall << QStringLiteral("default");
    QDBusPendingReply<QDBusObjectPath> alias = co_await bus.asyncCall(aliasCall);
    if (!alias.isValid() || alias.value().path() == QStringLiteral("/")) co_return false;
    auto lockedCall = QDBusMessage::createMethodCall(service, alias.value().path(),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
    lockedCall << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QDBusPendingReply<QDBusVariant> locked = co_await bus.asyncCall(lockedCall);
    co_return locked.isValid() && !locked.value().variant().toBool();
#else
    co_return true;
#endif
}

QCoro::Task<StorageResult<std::optional<QString>>> KeychainProtectedStorage::read(QString key) {
    using R = StorageResult<std::optional<QString>>;
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(*job);
    if (job->error() == QKeychain::NoError) co_return R::success(job->textData());
    if (job->error() == QKeychain::EntryNotFound) {
        // A locked keyring also answers "not found": absence counts only from an open store.
        // Awaited into a local: GCC 12 never frees a task awaited straight in an if condition.
        const bool open = co_await isStoreOpen();
        if (open) co_return R::success(std::nullopt);
        co_return R::failure(closedStore("read"));
    }
    co_return R::failure(errorOf("read", *job));
}

QCoro::Task<StorageResult<Unit>> KeychainProtectedStorage::write(QString key, QString value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(*job);
    if (job->error() == QKeychain::NoError) co_return StorageResult<Unit>::success(Unit{});
    co_return StorageResult<Unit>::failure(errorOf("write", *job));
}

QCoro::Task<StorageResult<Unit>> KeychainProtectedStorage::remove(QString key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(*job);
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        // A locked keyring reports a removal it did not make.
        // Awaited into a local: GCC 12 never frees a task awaited straight in an if condition.
        const bool open = co_await isStoreOpen();
        if (open) co_return StorageResult<Unit>::success(Unit{});
        co_return StorageResult<Unit>::failure(closedStore("remove"));
    }
    co_return StorageResult<Unit>::failure(errorOf("remove", *job));
}

}  // namespace brevlin
