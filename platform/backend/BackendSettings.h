#pragma once
// Where the backend is and how the program identifies itself to it. Both values are settings of
// the build, never written into the code:
//   BREVLIN_BACKEND_URL       the API host's base address ("https://<project>.supabase.co")
//   BREVLIN_BACKEND_ANON_KEY  the project's public anonymous key
// read from the environment first, else from the INI file named by BREVLIN_BACKEND_SETTINGS, else
// from "<config>/Brevlin/backend.ini" (section [backend], keys url and anon_key).
//
// Only https is accepted, except for a loopback host (local development and tests), so tokens
// never cross a network in the clear. Invalid or missing values leave the settings unconfigured.

#include <QString>
#include <QUrl>

namespace brevlin {

struct BackendSettings {
    QUrl baseUrl;
    QString anonKey;

    bool isConfigured() const { return !anonKey.isEmpty() && isAcceptableBaseUrl(baseUrl); }

    // baseUrl + path; the path is already percent-encoded.
    QUrl endpoint(const QString &path) const;
    // "/realtime/v1/websocket" with ws for http and wss for https.
    QUrl realtimeUrl() const;

    static bool isAcceptableBaseUrl(const QUrl &url);
    static BackendSettings fromEnvironment();
    static BackendSettings fromFile(const QString &path);
    static QString defaultSettingsPath();
};

}  // namespace brevlin
