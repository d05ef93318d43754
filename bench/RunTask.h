#pragma once
// Runs a coroutine to its end on a local event loop, for the benchmarks' set-up and timed calls.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <optional>

namespace brevlin::bench {

template <typename T>
T run(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    auto drive = [&]() -> QCoro::Task<void> {
        out.emplace(co_await task);
        loop.quit();
    };
    auto driver = drive();
    if (!out) loop.exec();
    return std::move(*out);
}

inline void run(QCoro::Task<void> task) {
    run([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    }(std::move(task)));
}

}  // namespace brevlin::bench
