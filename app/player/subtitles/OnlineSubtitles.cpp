/*
 * Searches and downloads pass through layers: the call classes check for absent input, the
 * repository caches parsed files, the service builds the JSON requests and reads the answers, and
 * the injected EdgeFunctionCall carries them to the backend. Failures come back along the same
 * path as Result values; where a service call fails, its message is logged and a general one is
 * passed on. The cache is read before the repository's awaits and changed after them, so other
 * downloads may have altered it in between.
 */
#include "app/player/subtitles/OnlineSubtitles.h"

#include "platform/backend/BackendClient.h"

namespace brevlin {

namespace {
const QString kFunction = QStringLiteral("subtitles");
const QString kSubtitlesTag = QStringLiteral("OnlineSubtitles");

// Results are built outside the coroutines: g++ 12 mishandles braced temporaries in them.
template <typename T>
Result<T> failed(const QString &message) {
    return Result<T>::failure(Failure{message});
}

QString textOf(const Json &v) {
    // A string gives its content, without the quotes that dump would add; a number such as 7
    // becomes "7".
    if (v.is_string()) return fromStd(v.get<std::string>());
    return fromStd(v.dump());
}
}  // namespace

QStringList subtitleLanguagesFor(const QString &interfaceLanguage) {
    QStringList out;
    if (!interfaceLanguage.isEmpty()) out << interfaceLanguage;
    // "de" gives de, en, while an empty code gives en alone. The comparison is case-sensitive.
    if (!out.contains(QStringLiteral("en"))) out << QStringLiteral("en");
    return out;
}

EdgeFunctionCall edgeFunctionOver(std::function<std::shared_ptr<BackendClient>()> client) {
    return [client](QString name, Json body) -> QCoro::Task<Result<Json>> {
        // The client is asked for on each call, so a client that becomes available later is picked
        // up. The local shared pointer keeps it alive across the await.
        auto c = client();
        if (!c) co_return failed<Json>(QStringLiteral("Backend client is not initialised"));
        auto r = co_await c->invokeFunction(name, std::move(body));
        if (!r) co_return failed<Json>(r.failure().describe());
        co_return Result<Json>::success(r.value());
    };
}

Json OnlineSubtitleService::searchBody(const OnlineSubtitleQuery &q) {
    Json body = Json::object();
    body["action"] = "search";
    // Absent values are left out of the body, not sent as null. Texts count as absent when only
    // blanks remain after trimming.
    if (q.tmdbId) body["tmdbId"] = *q.tmdbId;
    if (!q.title.trimmed().isEmpty()) body["title"] = toStd(q.title.trimmed());
    if (q.year) body["year"] = *q.year;
    if (!q.cast.trimmed().isEmpty()) body["cast"] = toStd(q.cast.trimmed());
    if (q.season) body["season"] = *q.season;
    if (q.episode) body["episode"] = *q.episode;
    Json langs = Json::array();
    for (const QString &l : q.languages) langs.push_back(toStd(l));
    body["languages"] = langs;
    body["allLanguages"] = true;
    return body;
}

QCoro::Task<Result<std::vector<OnlineSubtitle>>> OnlineSubtitleService::search(OnlineSubtitleQuery query) {
    using R = Result<std::vector<OnlineSubtitle>>;
    auto answer = co_await m_call(kFunction, searchBody(query));
    if (!answer) co_return R::failure(answer.failure());
    const Json &a = answer.value();
    // An answer of the wrong overall shape fails the whole search, whereas a bad entry inside the
    // list costs only itself.
    if (!a.is_object() || !a.contains("subtitles") || !a["subtitles"].is_array())
        co_return failed<typename R::ValueType>(QStringLiteral("Unexpected subtitle search response"));
    std::vector<OnlineSubtitle> out;
    for (const Json &e : a["subtitles"]) {
        // The id must be a string because download sends it back to name the file. The other
        // fields are optional.
        if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) continue;
        OnlineSubtitle s;
        s.id = fromStd(e["id"].get<std::string>());
        s.language = e.contains("language") && !e["language"].is_null() ? textOf(e["language"]) : QString();
        // The label falls back to the language, which may itself be empty.
        if (e.contains("label") && !e["label"].is_null()) s.label = textOf(e["label"]);
        else s.label = s.language;
        s.release = e.contains("release") && !e["release"].is_null() ? textOf(e["release"]) : QString();
        // Only a JSON true counts; 1 or "true" leaves the flag false, and get<bool> is reached
        // only for a real boolean.
        s.hearingImpaired = e.contains("hearingImpaired") && e["hearingImpaired"].is_boolean() && e["hearingImpaired"].get<bool>();
        out.push_back(std::move(s));
    }
    co_return R::success(std::move(out));
}

QCoro::Task<Result<QString>> OnlineSubtitleService::download(OnlineSubtitle subtitle) {
    Json body = Json::object();
    body["action"] = "download";
    body["id"] = toStd(subtitle.id);
    body["language"] = toStd(subtitle.language);
    auto answer = co_await m_call(kFunction, std::move(body));
    if (!answer) co_return Result<QString>::failure(answer.failure());
    // The file's text is expected as one JSON string; an object or null is a failure.
    if (!answer.value().is_string()) co_return failed<QString>(QStringLiteral("Unexpected subtitle download response"));
    co_return Result<QString>::success(fromStd(answer.value().get<std::string>()));
}

std::vector<QString> OnlineSubtitleRepository::cachedIds() const {
    std::vector<QString> out;
    for (const auto &[id, _] : m_cache) out.push_back(id);
    return out;
}

QCoro::Task<Result<std::vector<SubtitleCue>>> OnlineSubtitleRepository::download(OnlineSubtitle subtitle) {
    using R = Result<std::vector<SubtitleCue>>;
    // The id alone is the key, so a hit returns the stored cues whatever the other fields of the
    // request say.
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first != subtitle.id) continue;
        // Moves the list node to the front without copying its cues. This keeps the order of use
        // that the eviction at the end relies on.
        m_cache.splice(m_cache.begin(), m_cache, it);
        co_return R::success(m_cache.front().second);
    }
    auto text = co_await m_service->download(subtitle);
    if (!text) {
        m_logger->logError(QStringLiteral("Subtitle download failed: ") + text.failure().message, kSubtitlesTag);
        co_return failed<typename R::ValueType>(QStringLiteral("Subtitle download failed"));
    }
    // QString::size counts UTF-16 units, not bytes. Exactly 1,500,000 still passes.
    if (text.value().size() > kMaxCharacters) {
        m_logger->logError(QStringLiteral("Subtitle rejected: %1 characters").arg(text.value().size()), kSubtitlesTag);
        co_return failed<typename R::ValueType>(QStringLiteral("Subtitle is too large"));
    }
    auto cues = co_await parseSrtAsync(text.value());
    // This failure and the others return before the cache is touched, so only usable files are
    // stored and a later call downloads again.
    if (cues.empty()) co_return failed<typename R::ValueType>(QStringLiteral("Subtitle is empty"));
    // parseSrt stops one cue past the limit, so a longer file arrives here with exactly
    // kMaxSubtitleCues + 1 cues.
    if (cues.size() > size_t(kMaxSubtitleCues)) {
        m_logger->logError(QStringLiteral("Subtitle rejected: more than 20000 cues"), kSubtitlesTag);
        co_return failed<typename R::ValueType>(QStringLiteral("Subtitle is too large"));
    }
    // The same id may have been stored while this one was downloading.
    m_cache.remove_if([&](const auto &e) { return e.first == subtitle.id; });
    // The cache gets a copy before the original is moved into the result; the other way round it
    // would store a moved-from vector. A ninth file pushes out the one unused for longest.
    m_cache.emplace_front(subtitle.id, cues);
    while (m_cache.size() > kCacheSize) m_cache.pop_back();
    co_return R::success(std::move(cues));
}

QCoro::Task<Result<std::vector<OnlineSubtitle>>> SearchOnlineSubtitles::call(std::optional<OnlineSubtitleQuery> query) {
    using R = Result<std::vector<OnlineSubtitle>>;
    // Nothing to search for is a success with an empty list, and the service is not called.
    if (!query || !query->isSearchable()) co_return R::success(std::vector<OnlineSubtitle>());
    auto r = co_await m_service->search(*query);
    if (!r) {
        m_logger->logError(QStringLiteral("Subtitle search failed: ") + r.failure().message, kSubtitlesTag);
        co_return failed<typename R::ValueType>(QStringLiteral("Subtitle search failed"));
    }
    co_return r;
}

QCoro::Task<Result<std::vector<SubtitleCue>>> DownloadOnlineSubtitle::call(std::optional<OnlineSubtitle> subtitle) {
    // Unlike in the search, absent input is a failure here.
    if (!subtitle) co_return failed<std::vector<SubtitleCue>>(QStringLiteral("Subtitle is required"));
    co_return co_await m_repository->download(*subtitle);
}

}  // namespace brevlin
