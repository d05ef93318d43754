#pragma once
// What the journeys' sources hold, shared by the servers (which serve it) and the phases (which
// look for it on screen).

#include <QString>
#include <QStringList>

namespace brevlin::journey {

// The names the user gives the sources in the account form.
inline const QString kPanelName = QStringLiteral("Journey Panel");
inline const QString kPlaylistName = QStringLiteral("Journey Playlist");
inline const QString kPortalName = QStringLiteral("Journey Portal");

inline const QString kPanelUser = QStringLiteral("journey");
inline const QString kPanelPassword = QStringLiteral("secret");

// Movies "Movie 01" ... ; the first ones are in "Action", the rest in "Drama".
inline constexpr int kMovieCount = 48;
inline constexpr int kActionMovies = 8;
inline QString movieName(int i) { return QStringLiteral("Movie %1").arg(i, 2, 10, QLatin1Char('0')); }
inline QString movieId(int i) { return QString::number(1000 + i); }

inline const QString kSeriesName = QStringLiteral("Harbour Lights");
// Two seasons of two episodes each.
inline QString episodeTitle(int season, int episode) { return QStringLiteral("Tide %1.%2").arg(season).arg(episode); }
inline QString episodeId(int season, int episode) { return QString::number(5000 + season * 10 + episode); }

// Live channels: three in "News", two in "Sports".
inline const QStringList kNewsChannels = {QStringLiteral("News One"), QStringLiteral("News Two"), QStringLiteral("News Three")};
inline const QStringList kSportsChannels = {QStringLiteral("Sports One"), QStringLiteral("Sports Two")};

// The playlist's guide: what runs now and next on its first news channel.
inline const QString kNowProgramme = QStringLiteral("Morning Bulletin");
inline const QString kNextProgramme = QStringLiteral("Weather Hour");

// The portal's catalogue.
inline const QString kPortalMac = QStringLiteral("00:1A:79:AB:CD:EF");
inline const QStringList kPortalChannels = {QStringLiteral("Portal News"), QStringLiteral("Portal Music")};
inline const QStringList kPortalMovies = {QStringLiteral("Portal Feature"), QStringLiteral("Portal Classic")};

// The cloud account of the backend journeys.
inline const QString kEmail = QStringLiteral("walker@example.org");
inline const QString kPassword = QStringLiteral("Journey-Pass-1");
inline const QString kNewPassword = QStringLiteral("Journey-Pass-2");

// The generated movie, in seconds.
inline constexpr int kMovieSeconds = 180;

}  // namespace brevlin::journey
