/*
 * Turns exceptions into values: an exception_ptr is rethrown and caught again to read its text or
 * type, and guardVoidResult() awaits an operation and ends a throw as a logged failure.
 */
#include "app/core/UseCase.h"

#include <cxxabi.h>
#include <stdexcept>

namespace brevlin {

namespace {
QString demangle(const char *name) {
    int status = 0;
    char *d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && d ? d : name);
    std::free(d);
    // Keeps what follows the last "::", so "std::runtime_error" gives "runtime_error".
    const auto colon = out.lastIndexOf("::");
    return colon >= 0 ? out.mid(colon + 2) : out;
}
}  // namespace

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (const QString &s) {
        return s;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorTypeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return demangle(typeid(e).name());
    } catch (...) {
        // A thrown value need not derive from std::exception, a QString for one; the C++ runtime
        // still knows its type.
        const auto *t = abi::__cxa_current_exception_type();
        return t ? demangle(t->name()) : QStringLiteral("unknown");
    }
}

QCoro::Task<Result<Unit>> guardVoidResult(const AppLogger &logger, QString tag, QString context,
                                          std::function<QCoro::Task<void>()> operation) {
    try {
        co_await operation();
        co_return resultSuccess();
    } catch (...) {
        // The error's own text goes neither to the log nor into the failure.
        logger.logCritical(context + QStringLiteral(": ") + errorTypeName(std::current_exception()), tag);
        co_return Result<Unit>::failure(Failure{context});
    }
}

}  // namespace brevlin
