#pragma once
// Runs a coroutine to completion in a local event loop, with a deadline: tests fail instead of
// hanging when an await never resumes.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace brevlin::test {

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto drive = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto driver = drive();
    if (!done) {
        QTimer::singleShot(deadline, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done) throw std::runtime_error("coroutine did not finish before the deadline");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    auto asValue = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    };
    runTask(asValue(std::move(task)), deadline);
}

// Spins the event loop for a while (for work that runs on by itself).
inline void spin(std::chrono::milliseconds ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spins until pred holds or the deadline passes; returns pred's last answer.
template <typename Pred>
bool spinUntil(Pred pred, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > deadline.count()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace brevlin::test
