#pragma once
// The failure of the box key: protected storage could not give, keep or decode it. Both reasons
// carry one message key, so screens show one text for them.

#include "app/boxstore/storage/SecureStorageFailureReason.h"
#include "app/core/EnumNames.h"
#include "app/core/Result.h"

#include <exception>
#include <string>

namespace brevlin {

struct SecureStorageFailure : Failure {
    static inline const QString kMessage = QStringLiteral("home_error_secure_storage_unavailable");

    SecureStorageFailureReason reason = SecureStorageFailureReason::unavailable;

    static SecureStorageFailure of(SecureStorageFailureReason reason) { return SecureStorageFailure{{kMessage}, reason}; }
    bool operator==(const SecureStorageFailure &) const = default;
};

// Carries the failure out of code that cannot return a Result (the account cache).
class SecureStorageException : public std::exception {
public:
    explicit SecureStorageException(SecureStorageFailure failure)
        : m_failure(std::move(failure)),
          m_what(("SecureStorageException(" + toName(m_failure.reason) + "): " + m_failure.message).toStdString()) {}
    const SecureStorageFailure &failure() const { return m_failure; }
    const QString &message() const { return m_failure.message; }
    // "SecureStorageException(<reason>): <message>"
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    SecureStorageFailure m_failure;
    std::string m_what;
};

}  // namespace brevlin
