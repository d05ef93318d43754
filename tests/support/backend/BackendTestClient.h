#pragma once
// The program's own backend client talking to a fake backend, as each device of a test holds
// one: its session in memory, a 5 s limit per request, the (empty) stored session restored.

#include "app/core/seams/ProtectedStorage.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/support/Coro.h"
#include "tests/support/backend/FakeBackend.h"

#include <chrono>
#include <memory>

namespace brevlin::test {

inline std::shared_ptr<SupabaseClient> clientOf(FakeBackend &fake) {
    BackendClientOptions options;
    options.settings = BackendSettings{fake.url(), fake.anonKey()};
    options.storage = std::make_shared<MemoryProtectedStorage>();
    options.requestTimeout = std::chrono::seconds(5);
    auto client = std::make_shared<SupabaseClient>(options);
    runTask(client->restoreSession());
    return client;
}

}  // namespace brevlin::test
