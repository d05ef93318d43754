#pragma once
// Protected storage kept by the operating system through qtkeychain: the Secret Service on Linux,
// the credential store on Windows. qtkeychain's plain-text fallback stays off, so a secret is
// never written to a settings file when the system store cannot take it.
//
// Outcomes: only qtkeychain's "entry not found" from an open store counts as absent (a read gives
// none, a remove succeeds); a locked keyring answers "not found" (and a removal it did not make)
// too, so reads and removals check that the default collection is unlocked before they report
// absence or success. No backend, access refused, an unreachable Secret Service or a locked store are
// `unavailable`; everything else is `other`. Failure messages name the operation and the
// qtkeychain error kind, never the key's value. UI thread only; every call is asynchronous and
// runs one qtkeychain job.

#include "app/core/seams/ProtectedStorage.h"

namespace brevlin {

class KeychainProtectedStorage final : public ProtectedStorage {
public:
    // `service` groups the program's entries in the system store.
    explicit KeychainProtectedStorage(QString service = QStringLiteral("Brevlin"));

    QCoro::Task<StorageResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<StorageResult<Unit>> write(QString key, QString value) override;
    QCoro::Task<StorageResult<Unit>> remove(QString key) override;

    // True when a Secret Service runs on the session bus (always true off Linux).
    static bool isSecretServiceReachable();
    // True when the Secret Service runs and its default collection is unlocked (always true off
    // Linux): only then is "not found" an answer rather than a locked store keeping quiet.
    static QCoro::Task<bool> isStoreOpen();

private:
    QString m_service;
};

}  // namespace brevlin
