#pragma once
// Ordered playback URL candidates of live channels, movies and episodes. Panels differ in path
// prefix and file extension, so the player tries these in order. The URLs carry the credentials
// in their path (URL-component encoded); logs mask them through the logger's redaction.

#include "app/records/AccountCredentials.h"

#include <QStringList>

namespace brevlin {

// Username and password each URL-component encoded, joined by "/".
QString streamCredentials(const AccountCredentials &credentials);
// At most six URLs; empty when the server URL does not parse.
QStringList liveStreamUrlCandidates(const AccountCredentials &credentials, qint64 streamId);
// kind "series" uses the series path, anything else the movie path: the item's own extensions,
// then the eleven fallbacks not among them, then the URL without extension.
QStringList vodStreamUrlCandidates(const AccountCredentials &credentials, const QString &containerExtension,
                                   const QString &kind, qint64 streamId);
// Distinct lower-cased extensions of a text such as "mp4|mkv" or ".MP4?token=1".
QStringList containerExtensions(const QString &text);

}  // namespace brevlin
