#pragma once
// The backend access of a build without a configured backend: no base address, every procedure
// call fails at once, tables and authentication never change. The program then starts with the
// built-in configuration and treats the backend as reachable (there is nothing to probe).

#include "app/frame/startup/BackendAccess.h"

namespace brevlin {

class NoBackend final : public BackendAccess {
public:
    QUrl baseUrl() const override { return {}; }
    QCoro::Task<Result<Json>> callProcedure(QString, Json, std::chrono::milliseconds) override {
        co_return resultFailure(QStringLiteral("No backend is configured"));
    }
    Subscription watchTable(QString, QStringList, std::function<void()>) override { return {}; }
    Subscription onAuthChange(std::function<void(AuthChange)>) override { return {}; }
};

}  // namespace brevlin
