#pragma once
// Online subtitles through the backend's edge function "subtitles": the search for files that
// match a title, and the download of one file, checked against the size and cue limits, parsed
// into cues and kept in a process-wide cache of the 8 most recently used files (by id).
//
// Threads: UI thread; a large file is parsed on a worker (parseSrtAsync). Failures are values;
// the texts stay inside the player, the menus show their own.

#include "app/core/AppLogger.h"
#include "app/core/Json.h"
#include "app/core/Result.h"
#include "app/player/subtitles/SubtitleCues.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace brevlin {

class BackendClient;

struct OnlineSubtitleQuery {
    std::optional<int> tmdbId;
    QString title;
    std::optional<int> year;
    QString cast;
    std::optional<int> season;
    std::optional<int> episode;
    QStringList languages;

    bool isSearchable() const { return tmdbId.has_value() || !title.trimmed().isEmpty(); }
    bool operator==(const OnlineSubtitleQuery &) const = default;
};

struct OnlineSubtitle {
    QString id;
    QString language;
    QString label;
    QString release;
    bool hearingImpaired = false;
    bool operator==(const OnlineSubtitle &) const = default;
};

// The interface language's code, then "en", without repetition.
QStringList subtitleLanguagesFor(const QString &interfaceLanguage);

// Calls one edge function with a JSON body; the answer is the decoded JSON (a text answer as a
// JSON string).
using EdgeFunctionCall = std::function<QCoro::Task<Result<Json>>(QString name, Json body)>;
EdgeFunctionCall edgeFunctionOver(std::function<std::shared_ptr<BackendClient>()> client);

class OnlineSubtitleService {
public:
    explicit OnlineSubtitleService(EdgeFunctionCall call) : m_call(std::move(call)) {}
    static Json searchBody(const OnlineSubtitleQuery &query);
    QCoro::Task<Result<std::vector<OnlineSubtitle>>> search(OnlineSubtitleQuery query);
    QCoro::Task<Result<QString>> download(OnlineSubtitle subtitle);

private:
    EdgeFunctionCall m_call;
};

class OnlineSubtitleRepository {
public:
    static constexpr qsizetype kMaxCharacters = 1500000;
    static constexpr size_t kCacheSize = 8;

    OnlineSubtitleRepository(std::shared_ptr<OnlineSubtitleService> service, std::shared_ptr<const AppLogger> logger)
        : m_service(std::move(service)), m_logger(std::move(logger)) {}
    QCoro::Task<Result<std::vector<SubtitleCue>>> download(OnlineSubtitle subtitle);
    // The cached ids, most recent first.
    std::vector<QString> cachedIds() const;

private:
    std::shared_ptr<OnlineSubtitleService> m_service;
    std::shared_ptr<const AppLogger> m_logger;
    std::list<std::pair<QString, std::vector<SubtitleCue>>> m_cache;  // most recent first
};

class SearchOnlineSubtitles {
public:
    SearchOnlineSubtitles(std::shared_ptr<OnlineSubtitleService> service, std::shared_ptr<const AppLogger> logger)
        : m_service(std::move(service)), m_logger(std::move(logger)) {}
    virtual ~SearchOnlineSubtitles() = default;
    virtual QCoro::Task<Result<std::vector<OnlineSubtitle>>> call(std::optional<OnlineSubtitleQuery> query);

private:
    std::shared_ptr<OnlineSubtitleService> m_service;
    std::shared_ptr<const AppLogger> m_logger;
};

class DownloadOnlineSubtitle {
public:
    explicit DownloadOnlineSubtitle(std::shared_ptr<OnlineSubtitleRepository> repository) : m_repository(std::move(repository)) {}
    virtual ~DownloadOnlineSubtitle() = default;
    virtual QCoro::Task<Result<std::vector<SubtitleCue>>> call(std::optional<OnlineSubtitle> subtitle);

private:
    std::shared_ptr<OnlineSubtitleRepository> m_repository;
};

}  // namespace brevlin
