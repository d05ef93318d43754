/*
 * Records each procedure call and passes it to a function set by the test, while table and auth
 * listeners hang on broadcasts the test publishes to. The function must be in place before the
 * call it should serve. Broadcasts for tables are created on first use, whether by a listener or a
 * change.
 */
#pragma once
// A scripted backend for the frame's services: procedure answers, table changes and auth
// events are driven by the test.

#include "app/core/seams/BackendAccess.h"

#include <map>
#include <vector>

namespace brevlin::test {

class FakeBackendAccess final : public BackendAccess {
public:
    struct Call {
        QString name;
        Json params;
        std::chrono::milliseconds timeout;
    };

    QUrl base;
    std::function<QCoro::Task<Result<Json>>(const Call &)> answer;
    std::vector<Call> calls;

    QUrl baseUrl() const override { return base; }
    QCoro::Task<Result<Json>> callProcedure(QString name, Json params, std::chrono::milliseconds timeout) override {
        calls.push_back({name, params, timeout});
        // The call is recorded even when no answer is set and it fails.
        if (!answer) co_return resultFailure(QStringLiteral("no backend"));
        co_return co_await answer(calls.back());
    }
    Subscription watchTable(QString table, QStringList, std::function<void()> onChange) override {
        return tables[table].listen([onChange](const int &) { onChange(); });
    }
    Subscription onAuthChange(std::function<void(AuthChange)> listener) override { return auth.listen(listener); }

    // The published 0 means nothing; listeners learn only that something changed.
    void changeTable(const QString &table) { tables[table].publish(0); }
    void emitAuth(AuthChange change) { auth.publish(change); }
    size_t tableListeners(const QString &table) { return tables[table].TEST_listenerCount(); }

    std::map<QString, Broadcast<int>> tables;
    Broadcast<AuthChange> auth;
};

}  // namespace brevlin::test
