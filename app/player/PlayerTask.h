#pragma once
// Starts a player task whose result nobody needs; QCoro tasks run on and free themselves.

#include <QCoro/QCoroTask>

namespace brevlin {

template <typename T>
void detachPlayerTask(QCoro::Task<T> task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}

}  // namespace brevlin
