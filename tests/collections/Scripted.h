#pragma once
// Scripted stand-ins for the collection controllers' use cases and account selection: every call
// is recorded and waits until the test answers it, so a test decides the order in which answers
// arrive (or answers at once with a reply function).

#include "app/collections/AccountSelection.h"
#include "app/core/Async.h"
#include "app/core/UseCase.h"

#include <deque>
#include <functional>
#include <memory>

namespace brevlin::test {

template <typename In, typename Out>
class ScriptedUseCase final : public UseCase<In, Out> {
public:
    struct Call {
        In params;
        Completion answered;
        std::optional<Result<Out>> result;
    };

    ScriptedUseCase() : UseCase<In, Out>(std::make_shared<AppLogger>(), QStringLiteral("Scripted")) {}

    // When set, every call is answered at once with its reply.
    std::function<Result<Out>(const In &)> reply;
    std::vector<std::shared_ptr<Call>> calls;

    size_t count() const { return calls.size(); }
    const In &params(size_t i) const { return calls.at(i)->params; }
    // Answers call i (calls are answered through the event loop).
    void answer(size_t i, Result<Out> result) {
        calls.at(i)->result.emplace(std::move(result));
        calls.at(i)->answered.complete();
    }
    void succeed(size_t i, Out value) { answer(i, Result<Out>::success(std::move(value))); }
    void fail(size_t i, QString message) { answer(i, Result<Out>::failure(Failure{std::move(message)})); }

protected:
    QCoro::Task<Result<Out>> execute(In params) override {
        auto call = std::make_shared<Call>(Call{std::move(params), {}, {}});
        calls.push_back(call);
        if (reply) co_return reply(call->params);
        co_await call->answered;
        co_return *call->result;
    }
};

class ScriptedSelection final : public AccountSelection {
public:
    std::optional<QString> available = QStringLiteral("acc-1");  // what the next resolve finds
    std::optional<IptvAccount> withAccount;
    int resets = 0;

    QCoro::Task<std::optional<QString>> resolve() override {
        if (!m_cached) m_cached = available;
        co_return std::optional<QString>(m_cached);
    }
    void reset() override {
        ++resets;
        m_cached.reset();
    }
    bool isStill(const QString &accountId) const override { return m_cached == accountId; }
    std::optional<IptvAccount> account() const override { return m_cached ? withAccount : std::nullopt; }

private:
    std::optional<QString> m_cached;
};

}  // namespace brevlin::test
