#pragma once
// How a failed catalogue load reaches the screens: one of five message keys, chosen from the
// failure's kind (the HTTP helper's error kinds, which the sources carry in SourceError), never
// from its message text:
//   "error_panel_access_denied"   the source answered 401 or 403
//   "error_dns_resolution_failed" the host name did not resolve
//   "error_network_connection"    refused, reset or unreachable connection; a TLS failure
//   "error_connection_timeout"    a request passed its time limit
//   "error_content_load_generic"  anything else
// Of several failures the first key of that list that occurs wins.
//
// labelledFailure is the failure of the repository's detail, guide, server-information and
// stream-link operations: a label, ": " and the error's text after log redaction (panel URLs
// carry credentials).

#include "app/core/Result.h"
#include "app/core/net/SourceError.h"

#include <QList>
#include <QString>

namespace brevlin {

namespace loadErrors {
inline const QString accessDenied = QStringLiteral("error_panel_access_denied");
inline const QString dns = QStringLiteral("error_dns_resolution_failed");
inline const QString network = QStringLiteral("error_network_connection");
inline const QString timeout = QStringLiteral("error_connection_timeout");
inline const QString generic = QStringLiteral("error_content_load_generic");
inline const QString panelEmpty = QStringLiteral("error_panel_empty");
}  // namespace loadErrors

QString classifyNetworkError(const SourceError &error);
// A failure without a kind (no source answer behind it) is generic.
QString classifyNetworkError(const Failure &error);
QString classifyLoadError(const QList<SourceError> &errors);

// The label, ": " and the redacted error text.
Failure labelledFailure(const QString &label, const QString &errorText);

}  // namespace brevlin
