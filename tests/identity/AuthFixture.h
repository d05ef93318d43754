#pragma once
// The auth stack over the fake backend: a real backend client, the repository, the service and
// the use cases, with protected storage in memory, short request limits, a log that the test
// reads and local user data that records what was cleared.

#include "app/core/AppLogger.h"
#include "app/identity/auth/AuthUseCases.h"
#include "tests/platform/backend/BackendFixture.h"
#include "tests/support/LogCapture.h"

#include <QStringList>

namespace brevlin::test {

class RecordingLocalUserData final : public LocalUserData {
public:
    QCoro::Task<void> deleteOwnerBox(QString userId) override {
        ownerBoxes << userId;
        co_return;
    }
    QCoro::Task<void> clearAllCatalogueBoxes() override {
        ++catalogueClears;
        co_return;
    }
    QStringList ownerBoxes;
    int catalogueClears = 0;
};

class AuthFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        build();
    }

    // A new client and auth stack over the same storage (a restart of the program).
    void build(AuthRepositoryOptions extra = {}) {
        client = std::shared_ptr<SupabaseClient>(makeClient());
        confirmations = std::make_shared<SessionConfirmationStore>(storage, clock);
        AuthRepositoryOptions o = std::move(extra);
        o.requestLimit = std::chrono::milliseconds(400);
        repository = std::make_shared<AuthRepository>(client, logger, confirmations, clock, o);
        service = std::make_shared<AuthService>(repository, std::make_shared<CachedUserStore>(storage), localData, logger);
    }
    void signInAs(const char *email, const char *password) { signIn(*client, email, password); }
    QString value(const char *key) const {
        const auto it = storage->values().find(QString::fromLatin1(key));
        return it == storage->values().end() ? QString() : it->second;
    }
    bool has(const char *key) const { return storage->values().count(QString::fromLatin1(key)) > 0; }
    bool logged(const QString &part) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const QString &l) { return l.contains(part); });
    }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<RecordingLocalUserData> localData = std::make_shared<RecordingLocalUserData>();
    std::shared_ptr<SupabaseClient> client;
    std::shared_ptr<SessionConfirmationStore> confirmations;
    std::shared_ptr<AuthRepository> repository;
    std::shared_ptr<AuthService> service;
    test::LogCapture log;
    QStringList &logLines = log.lines;
};

}  // namespace brevlin::test
