#pragma once
// Scripted use cases for the now/next tests.

// The active account: answers `answer` once `gate` is complete (it starts complete).

#include "app/core/Async.h"
#include "app/library/epg/NowNextController.h"

namespace brevlin::test {

class FakeActiveAccount final : public NowNextController::ActiveAccountCall {
public:
    explicit FakeActiveAccount(AccountCredentials credentials = {"u", "p", "http://panel", AccountSourceType::xtream})
        : UseCase(std::make_shared<AppLogger>(), "FakeActiveAccount"),
          answer(Result<ActiveAccount>::success(ActiveAccount{IptvAccount{.id = "a1", .name = "A", .credentials = std::move(credentials)}})) {
        gate.complete();
    }
    Result<ActiveAccount> answer;
    Completion gate;

protected:
    QCoro::Task<Result<ActiveAccount>> execute(NoParams) override {
        Completion g = gate;
        co_await g;
        co_return answer;
    }
};

// A scripted guide use case: the programmes of a channel, or a failure; remembers requests.
class FakeGuide final : public NowNextController::GuideCall {
public:
    FakeGuide() : UseCase(std::make_shared<AppLogger>(), "FakeGuide") {}
    QList<EpgProgram> programmes;                      // the guide of every channel not in byChannel
    QHash<QString, QList<EpgProgram>> byChannel;       // by channel key
    bool fail = false;
    QList<EpgRequest> asked;

protected:
    QCoro::Task<Result<EpgData>> execute(std::optional<EpgRequest> request) override {
        asked << *request;
        if (fail) co_return Result<EpgData>::failure(Failure{"down"});
        co_return Result<EpgData>::success(EpgData::of(request->channel.channelKey, request->channel.channelName,
                                                       byChannel.value(request->channel.channelKey, programmes)));
    }
};

}  // namespace brevlin::test
