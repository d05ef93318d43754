#pragma once
// The base of the program's use cases, and the guarded calls of the guest-mode data service.
//
// A use case implements execute(); every caller uses call(), which never throws: an exception
// becomes the failure "Use case threw: <error>" and every failure is logged as
// "Use case failed: <message>" with the use case's type name as tag. Arguments are taken by
// value because they must outlive the first suspension.

#include "app/core/AppLogger.h"
#include "app/core/Result.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <typeinfo>

namespace brevlin {

// The text form of a thrown error: "Exception: <what>" for a plain exception.
QString errorText(std::exception_ptr error);
// The type name of a thrown error, for lines that must not quote the error's own text.
QString errorTypeName(std::exception_ptr error);

struct NoParams {
    bool operator==(const NoParams &) const = default;
};

template <typename In, typename Out>
class UseCase {
public:
    explicit UseCase(std::shared_ptr<const AppLogger> logger, QString typeName)
        : m_logger(std::move(logger)), m_typeName(std::move(typeName)) {}
    virtual ~UseCase() = default;

    QCoro::Task<Result<Out>> call(In params = In{}) {
        std::optional<Result<Out>> result;
        try {
            result.emplace(co_await execute(std::move(params)));
        } catch (...) {
            result.emplace(Result<Out>::failure(Failure{QStringLiteral("Use case threw: ") + errorText(std::current_exception())}));
        }
        if (!result->isSuccess())
            m_logger->logError(QStringLiteral("Use case failed: ") + result->failure().message, m_typeName);
        co_return std::move(*result);
    }

protected:
    virtual QCoro::Task<Result<Out>> execute(In params) = 0;

private:
    std::shared_ptr<const AppLogger> m_logger;
    QString m_typeName;
};

// Awaits the operation; a value becomes a success, a throw becomes a failure whose message is the
// context, logged as critical with the context and the error's type name (never its text).
template <typename T>
QCoro::Task<Result<T>> guardResult(std::function<QCoro::Task<T>()> operation, QString context, const AppLogger &logger,
                                   QString tag) {
    try {
        co_return Result<T>::success(co_await operation());
    } catch (...) {
        logger.logCritical(context + QStringLiteral(": ") + errorTypeName(std::current_exception()), tag);
        co_return Result<T>::failure(Failure{context});
    }
}

QCoro::Task<Result<Unit>> guardVoidResult(const AppLogger &logger, QString tag, QString context,
                                          std::function<QCoro::Task<void>()> operation);

}  // namespace brevlin
