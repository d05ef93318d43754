/*
 * Maps source errors to the message keys shown for a failed load, one by one or as the most
 * telling of several, and builds labelled failures with redacted text.
 */
#include "app/library/catalog/LoadErrors.h"

#include "app/core/AppLogger.h"

namespace brevlin {

QString classifyNetworkError(const SourceError &error) {
    if (!error.kind) return loadErrors::generic;
    switch (*error.kind) {
    case HttpErrorKind::timeout: return loadErrors::timeout;
    case HttpErrorKind::dns: return loadErrors::dns;
    case HttpErrorKind::connection:
    case HttpErrorKind::tls: return loadErrors::network;
    case HttpErrorKind::httpStatus:
        return error.status == 401 || error.status == 403 ? loadErrors::accessDenied : loadErrors::generic;
    case HttpErrorKind::cancelled:
    case HttpErrorKind::badBody:
    case HttpErrorKind::badUrl:
    case HttpErrorKind::tooLarge: break;
    }
    return loadErrors::generic;
}

QString classifyNetworkError(const Failure &) { return loadErrors::generic; }

QString classifyLoadError(const QList<SourceError> &errors) {
    // The order is the ranking: a timeout together with a 403 reports accessDenied.
    static const QStringList priority = {loadErrors::accessDenied, loadErrors::dns, loadErrors::network, loadErrors::timeout};
    QStringList keys;
    for (const auto &e : errors) keys.append(classifyNetworkError(e));
    for (const auto &key : priority)
        if (keys.contains(key)) return key;
    // Reached for an empty list too, and when each error classified as generic.
    return loadErrors::generic;
}

Failure labelledFailure(const QString &label, const QString &errorText) {
    // Only the error text is redacted; the label passes through unchanged, so it must not carry
    // credentials.
    return Failure{label + QStringLiteral(": ") + redactSecrets(errorText)};
}

}  // namespace brevlin
