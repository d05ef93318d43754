#include "app/sources/stalker/StalkerPortalClient.h"

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/StableHash.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

namespace brevlin {

struct StalkerPortalClient::State {
    std::shared_ptr<HttpClient> http;
    std::chrono::milliseconds requestLimit;
    int maxPages;
    QHash<QString, PortalSession> sessions;
    QHash<QString, SharedTask<SourceResult<QString>>> handshakes;
    QHash<QString, QHash<QString, QString>> linkCommands;
    QHash<QString, SharedTask<SourceResult<PortalCatalogue>>> catalogueLoads;
};

namespace {

using State = StalkerPortalClient::State;
using StatePtr = std::shared_ptr<State>;
const QString kTag = QStringLiteral("StalkerPortalClient");
const QString kAllCategory = QStringLiteral("stalker_all");

void logLine(const QString &text) { logError(QStringLiteral("[STALKER] ") + text, kTag); }

// A failed request: logged, and handed back with the same text.
SourceError loggedFailure(QString text, std::optional<HttpErrorKind> kind, int status = 0) {
    logLine(text);
    return SourceError::of(std::move(text), kind, status);
}

QString sessionKey(const QString &portal, const QString &mac) { return portal + u'|' + mac; }

QString paramValue(const PortalParams &params, const QString &name) {
    for (const auto &[k, v] : params)
        if (k == name) return v;
    return {};
}

// The body as text: the declared charset, else UTF-8 for JSON content types and Latin-1 for others.
QByteArray bodyAsUtf8(const HttpResponse &response) {
    const QByteArray type = response.header("Content-Type").toLower();
    static const QRegularExpression charsetRe(QStringLiteral(R"(charset\s*=\s*["']?([^"';\s]+))"));
    const auto m = charsetRe.match(QString::fromLatin1(type));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) return QString(decoder.decode(response.body)).toUtf8();
    }
    if (type.contains("json")) return response.body;
    return QString::fromLatin1(response.body).toUtf8();
}

// Portals expect "JsHttpRequest" first; a caller's own value keeps that place.
PortalParams withJsHttpRequestFirst(const PortalParams &params) {
    PortalParams query{{QStringLiteral("JsHttpRequest"), QStringLiteral("1-xml")}};
    for (const auto &p : params) {
        if (p.first == u"JsHttpRequest")
            query.front().second = p.second;
        else
            query.append(p);
    }
    return query;
}

const PortalParams kProfileParams{{"type", "stb"}, {"action", "get_profile"}};

qint64 answerCap(const QString &action) {
    static const QSet<QString> lists{QStringLiteral("get_ordered_list"), QStringLiteral("get_genres"), QStringLiteral("get_categories")};
    return lists.contains(action) ? StalkerPortalClient::kListAnswerBytes : StalkerPortalClient::kSmallAnswerBytes;
}

QString invalidMacMessage(const QString &portal) {
    return QStringLiteral("Invalid MAC address for Stalker portal %1: expected six pairs of hex digits joined by \":\"").arg(portal);
}

QUrl requestUrl(const QString &endpoint, const PortalParams &params) {
    QUrl url(endpoint);
    QByteArray query;
    for (const auto &[k, v] : params) {
        if (!query.isEmpty()) query += '&';
        query += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<SourceResult<PortalJson>> getJson(StatePtr state, QString endpoint, QString mac, std::optional<QString> token,
                                              PortalParams params) {
    using JsonResult = SourceResult<PortalJson>;
    const QString action = paramValue(params, QStringLiteral("action"));
    const QString label = paramValue(params, QStringLiteral("type")) + u'/' + action;
    const auto headers = portalHeaders(mac, token);
    if (!headers)
        co_return JsonResult::failure(loggedFailure(label + QStringLiteral(" refused: the MAC address or token is not valid"), std::nullopt));
    HttpRequest request;
    request.url = requestUrl(endpoint, params);
    request.headers = *headers;
    request.timeout = state->requestLimit;
    request.maxBodyBytes = answerCap(action);
    auto http = state->http;
    const HttpResult result = co_await http->send(std::move(request));
    if (result.isFailure()) {
        const HttpError &e = result.failure();
        const QString text = label + QStringLiteral(" failed: HttpError(%1) %2").arg(toName(e.kind), redactSecrets(e.message));
        co_return JsonResult::failure(loggedFailure(text, e.kind, e.status));
    }
    const HttpResponse &response = result.value();
    if (response.status != 200)
        co_return JsonResult::failure(
            loggedFailure(label + QStringLiteral(" answered HTTP %1").arg(response.status), HttpErrorKind::httpStatus, response.status));
    QString error;
    auto json = PortalJson::parse(bodyAsUtf8(response), &error);
    if (!json) {
        // Middleware refuses an unknown box or a token it has not adopted with this plain text.
        if (response.body.trimmed().startsWith("Authorization failed"))
            co_return JsonResult::failure(
                loggedFailure(label + QStringLiteral(" answered \"Authorization failed.\""), HttpErrorKind::badBody));
        co_return JsonResult::failure(
            loggedFailure(label + QStringLiteral(" failed: FormatException ") + redactSecrets(error), HttpErrorKind::badBody));
    }
    if (!json->isObject())
        co_return JsonResult::failure(
            loggedFailure(label + QStringLiteral(" answered something that is not a JSON object"), HttpErrorKind::badBody));
    co_return JsonResult::success(std::move(*json));
}

QCoro::Task<SourceResult<QString>> handshake(StatePtr state, QString endpoint, QString mac) {
    using TokenResult = SourceResult<QString>;
    // (Parameter lists are built before an await: GCC 12 cannot keep a braced list across one.)
    const PortalParams params{{"type", "stb"}, {"action", "handshake"}, {"token", ""}, {"JsHttpRequest", "1-xml"}};
    const auto answer = co_await getJson(state, endpoint, mac, std::nullopt, params);
    if (!answer) co_return TokenResult::failure(answer.failure());
    const auto js = asJsonObject(member(answer.value().root(), "js"));
    const auto token = js ? member(*js, "token") : std::nullopt;
    const QString text = token && token->is_string() ? *asText(token) : QString();
    // A token is sent back in a header: one with a line break or blank would reshape the request.
    // An answer without a usable one is no failed request: it is not logged.
    if (text.isEmpty() || !isUsableToken(text))
        co_return TokenResult::failure(SourceError::of(QStringLiteral("stb/handshake gave no usable token"), HttpErrorKind::badBody));
    // The portal adopts the token only here; its answer is read by the profile check alone.
    const PortalParams profile = withJsHttpRequestFirst(kProfileParams);
    co_await getJson(state, endpoint, mac, text, profile);
    co_return TokenResult::success(text);
}

bool hasJs(const SourceResult<PortalJson> &answer) {
    if (!answer) return false;
    const auto js = member(answer.value().root(), "js");
    return js && !js->is_null();
}

QCoro::Task<SourceResult<PortalJson>> request(StatePtr state, QString portal, QString mac, PortalSession session,
                                              PortalParams params) {
    const PortalParams query = withJsHttpRequestFirst(params);
    // The token may have been renewed by another request since the caller took its session.
    const QString key = sessionKey(portal, mac);
    if (auto it = state->sessions.constFind(key); it != state->sessions.constEnd() && it->endpoint == session.endpoint)
        session = *it;

    auto first = co_await getJson(state, session.endpoint, mac, session.token, query);
    if (hasJs(first)) co_return first;
    const auto token = co_await handshake(state, session.endpoint, mac);
    if (!token) co_return first;
    const PortalSession renewed{session.endpoint, token.value()};
    state->sessions.insert(key, renewed);
    co_return co_await getJson(state, renewed.endpoint, mac, renewed.token, query);
}

// How far a failed handshake got: an answer without a token says more about the portal than a
// refused status, and that more than a connection that never got an answer.
int reach(const SourceError &e) {
    if (e.kind == HttpErrorKind::badBody) return 2;
    if (e.kind == HttpErrorKind::httpStatus) return 1;
    return 0;
}

// Fails with "Stalker portal handshake failed for <portal>", carrying the kind and status of the
// candidate that got furthest (badUrl when the address gives no candidate at all).
QCoro::Task<SourceResult<QString>> discover(StatePtr state, QString portal, QString mac) {
    if (!isMacAddress(mac)) co_return SourceResult<QString>::failure(loggedFailure(invalidMacMessage(portal), std::nullopt));
    std::optional<SourceError> furthest;
    for (const QString &candidate : portalEndpointCandidates(portal)) {
        const auto token = co_await handshake(state, candidate, mac);
        if (token) {
            state->sessions.insert(sessionKey(portal, mac), PortalSession{candidate, token.value()});
            co_return SourceResult<QString>::success(candidate);
        }
        if (!furthest || reach(token.failure()) > reach(*furthest)) furthest = token.failure();
    }
    const QString message = QStringLiteral("Stalker portal handshake failed for ") + portal;
    co_return SourceResult<QString>::failure(furthest ? SourceError::of(message, furthest->kind, furthest->status)
                                                      : SourceError::of(message, HttpErrorKind::badUrl));
}

QCoro::Task<SourceResult<PortalSession>> ensureSession(StatePtr state, QString portal, QString mac) {
    using SessionResult = SourceResult<PortalSession>;
    if (!isMacAddress(mac)) co_return SessionResult::failure(SourceError::of(invalidMacMessage(portal)));
    const QString key = sessionKey(portal, mac);
    if (auto it = state->sessions.constFind(key); it != state->sessions.constEnd()) co_return SessionResult::success(*it);
    SourceResult<QString> endpoint = SourceResult<QString>::failure({});
    if (!state->handshakes.contains(key)) {
        SharedTask<SourceResult<QString>> task(discover(state, portal, mac));
        if (!task.isDone()) state->handshakes.insert(key, task);
        endpoint = co_await task.get();
        state->handshakes.remove(key);
    } else {
        endpoint = co_await state->handshakes.value(key).get();
    }
    if (!endpoint) co_return SessionResult::failure(endpoint.failure());
    if (!state->sessions.contains(key))
        co_return SessionResult::failure(SourceError::of(QStringLiteral("Stalker portal handshake failed for ") + portal));
    co_return SessionResult::success(state->sessions.value(key));
}

// ---- catalogue ----------------------------------------------------------------------------------

std::optional<JsonElement> rowsOf(const SourceResult<PortalJson> &answer) {
    if (!answer) return std::nullopt;
    const auto js = member(answer.value().root(), "js");
    if (!js) return std::nullopt;
    if (js->is_array()) return js;
    if (js->is_object()) {
        const auto data = member(*js, "data");
        if (data && data->is_array()) return data;
    }
    return std::nullopt;
}

QCoro::Task<PortalCategoryMap> fetchCategories(StatePtr state, QString portal, QString mac, PortalSession session, QString type,
                                               QString action) {
    const PortalParams params{{"type", type}, {"action", action}};
    const auto answer = co_await request(state, portal, mac, session, params);
    PortalCategoryMap out;
    const auto rows = rowsOf(answer);
    if (!rows) co_return out;
    QHash<QString, qsizetype> position;
    // Arrays are named before the loop: GCC 12 keeps a range-for's temporary on the stack,
    // where it does not survive the coroutine's resumption.
    const simdjson::dom::array array = rows->get_array().value();
    for (JsonElement row : array) {
        if (!row.is_object()) continue;
        const auto id = textOf(row, "id");
        auto title = textOf(row, "title");
        if (!title) title = textOf(row, "name");
        if (!id || *id == u"*" || !title || title->isEmpty()) continue;
        if (auto it = position.constFind(*id); it != position.constEnd()) {
            out[*it].second = *title;
        } else {
            position.insert(*id, out.size());
            out.append({*id, *title});
        }
    }
    co_return out;
}

int64_t textAsInt(const std::optional<QString> &text, int64_t fallback) {
    if (!text) return fallback;
    bool ok = false;
    const qlonglong v = text->trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

bool isUsableId(const QString &id) {
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]*$"));
    return re.match(id).hasMatch();
}

template <typename Item>
using RowMapper = std::optional<Item> (*)(const JsonElement &, const QString &, const QString &);

template <typename Item>
struct OrderedList {
    QList<Item> items;
    bool complete = true;  // false: a page could not be fetched or read
};

template <typename Item>
QCoro::Task<OrderedList<Item>> fetchOrderedList(StatePtr state, QString type, PortalCategoryMap categories,
                                                std::shared_ptr<QHash<QString, QString>> commands, RowMapper<Item> mapper,
                                                PortalSession session, QString portal, QString mac) {
    // Rows are mapped page by page: a page's elements live only as long as its document.
    struct Row {
        PortalJson page;
        JsonElement element;
    };
    std::vector<Row> rows;
    OrderedList<Item> out;
    int page = 1;
    for (;; ++page) {
        PortalParams params{{"type", type}, {"action", "get_ordered_list"}};
        params.append(type == u"vod" ? std::pair<QString, QString>{"category", "*"} : std::pair<QString, QString>{"genre", "*"});
        params.append({{"sortby", "number"}, {"p", QString::number(page)}});
        auto answer = co_await request(state, portal, mac, session, params);
        const auto js = answer ? asJsonObject(member(answer.value().root(), "js")) : std::nullopt;
        const auto data = js ? member(*js, "data") : std::nullopt;
        // The list ends with an empty page; a page that is no page of rows cuts it short.
        if (!data || !data->is_array()) {
            out.complete = false;
            break;
        }
        if (data->get_array().value().size() == 0) break;
        const simdjson::dom::array elements = data->get_array().value();
        for (JsonElement e : elements)
            if (e.is_object()) rows.push_back(Row{answer.value(), e});
        const int64_t total = textAsInt(textOf(*js, "total_items"), 0);
        const int64_t pageSize = textAsInt(textOf(*js, "max_page_items"), 14);
        if (total > 0 && page * pageSize >= total) break;
        if (page >= state->maxPages) {
            logLine(QStringLiteral("%1 list cut at %2 pages (%3 rows read); the rest of the catalogue is not loaded")
                        .arg(type)
                        .arg(page)
                        .arg(rows.size()));
            break;
        }
    }

    QSet<QString> usable;
    for (const Row &r : rows)
        if (auto id = textOf(r.element, "id"); id && isUsableId(id->trimmed())) usable.insert(id->trimmed());
    QSet<QString> categoryIds;
    for (const auto &[id, _] : categories) categoryIds.insert(id);

    QSet<QString> given;
    QList<Item> &items = out.items;
    for (const Row &r : rows) {
        QString id;
        if (auto raw = textOf(r.element, "id"); raw && isUsableId(raw->trimmed())) {
            id = raw->trimmed();
            if (given.contains(id)) continue;
        } else {
            qint64 d = portalItemId(r.element);
            while (usable.contains(QString::number(d)) || given.contains(QString::number(d))) ++d;
            id = QString::number(d);
        }
        given.insert(id);
        auto category = firstText(r.element, {"tv_genre_id", "category_id", "genre"});
        const QString categoryId = category && categoryIds.contains(*category) ? *category : kAllCategory;
        if (auto cmd = textOf(r.element, "cmd"); cmd && !cmd->isEmpty()) commands->insert(type + u':' + id, *cmd);
        if (auto item = mapper(r.element, id, categoryId)) items.append(std::move(*item));
    }
    co_return out;
}

QCoro::Task<SourceResult<PortalCatalogue>> fetchCatalogue(StatePtr state, QString sourceKey, QString portal, QString mac,
                                                          QString allLabel) {
    const auto session = co_await ensureSession(state, portal, mac);
    if (session.isFailure()) co_return SourceResult<PortalCatalogue>::failure(session.failure());
    auto commands = std::make_shared<QHash<QString, QString>>();

    const QString itv = QStringLiteral("itv"), vod = QStringLiteral("vod");
    const auto liveCategories = co_await fetchCategories(state, portal, mac, session.value(), itv, QStringLiteral("get_genres"));
    PortalCatalogue catalogue;
    auto channels = co_await fetchOrderedList<LiveStream>(state, itv, liveCategories, commands, &portalChannelToLiveStream,
                                                          session.value(), portal, mac);
    catalogue.channels = std::move(channels.items);
    catalogue.channelsComplete = channels.complete;
    // Requests never throw, so the movie step cannot fail on its own: an unreachable VOD list
    // simply yields no movies (and says so) and the channels stand.
    const auto vodCategories = co_await fetchCategories(state, portal, mac, session.value(), vod, QStringLiteral("get_categories"));
    auto movies = co_await fetchOrderedList<Movie>(state, vod, vodCategories, commands, &portalVodToMovie, session.value(), portal, mac);
    catalogue.movies = std::move(movies.items);
    catalogue.moviesComplete = movies.complete;

    QSet<QString> liveUsed, vodUsed;
    for (const auto &c : catalogue.channels) liveUsed.insert(c.categoryId);
    for (const auto &m : catalogue.movies) vodUsed.insert(m.categoryId);
    catalogue.liveCategories = portalCategories(liveCategories, liveUsed, allLabel);
    catalogue.vodCategories = portalCategories(vodCategories, vodUsed, allLabel);
    state->linkCommands.insert(sourceKey, *commands);
    co_return SourceResult<PortalCatalogue>::success(std::move(catalogue));
}

QCoro::Task<SourceResult<PortalCatalogue>> loadCatalogue(StatePtr state, QString sourceKey, QString portal, QString mac,
                                                         QString allLabel) {
    if (auto it = state->catalogueLoads.constFind(sourceKey); it != state->catalogueLoads.constEnd()) {
        auto task = *it;
        co_return co_await task.get();
    }
    SharedTask<SourceResult<PortalCatalogue>> task(fetchCatalogue(state, sourceKey, portal, mac, allLabel));
    if (!task.isDone()) state->catalogueLoads.insert(sourceKey, task);
    auto result = co_await task.get();
    if (auto it = state->catalogueLoads.find(sourceKey); it != state->catalogueLoads.end() && it->isDone()) state->catalogueLoads.erase(it);
    co_return result;
}

std::optional<DateTime> epochSeconds(const std::optional<QString> &text) {
    const int64_t seconds = textAsInt(text, 0);
    if (seconds <= 0) return std::nullopt;
    return DateTime::fromMicrosChecked(seconds * DateTime::kMicrosPerSecond, true);
}

}  // namespace

// ---- mappers ------------------------------------------------------------------------------------

qint64 portalItemId(const JsonElement &row) {
    const QString key = firstText(row, {"cmd", "name"}).value_or(QString());
    return stableIdFromHash(fnv1a32Bytes(key.toUtf8()));
}

std::optional<QString> portalArtwork(const JsonElement &row) {
    const auto art = firstText(row, {"logo", "screenshot_uri", "cover"});
    if (!art || art->isEmpty() || *art == u"null") return std::nullopt;
    return art;
}

std::optional<LiveStream> portalChannelToLiveStream(const JsonElement &row, const QString &id, const QString &categoryId) {
    const auto name = textOf(row, "name");
    if (!name || name->isEmpty()) return std::nullopt;
    LiveStream s;
    s.name = *name;
    s.url = QString();
    s.iconUrl = portalArtwork(row);
    s.streamId = id;
    s.channelId = textOf(row, "xmltv_id");
    s.categoryId = categoryId;
    return s;
}

std::optional<Movie> portalVodToMovie(const JsonElement &row, const QString &id, const QString &categoryId) {
    const auto name = firstText(row, {"name", "o_name"});
    if (!name || name->isEmpty()) return std::nullopt;
    Movie m;
    m.streamId = id;
    m.name = *name;
    m.added = DateTime::fromMicros(0, false);
    m.categoryId = categoryId;
    bool ok = false;
    const double rating = firstText(row, {"rating_imdb", "rating"}).value_or(QString()).trimmed().toDouble(&ok);
    m.rating = ok ? rating : 0;
    m.description = textOf(row, "description").value_or(QString());
    const QString art = portalArtwork(row).value_or(QString());
    m.icon = m.cover = m.coverBig = art;
    m.releaseDate = textOf(row, "year").value_or(QString());
    m.director = textOf(row, "director").value_or(QString());
    m.actors = m.cast = textOf(row, "actors").value_or(QString());
    m.genre = textOf(row, "genres_str").value_or(QString());
    return m;
}

QList<MediaCategory> portalCategories(const PortalCategoryMap &categories, const QSet<QString> &usedIds, const QString &allLabel) {
    QList<MediaCategory> out;
    for (const auto &[id, title] : categories)
        if (usedIds.contains(id)) out.append(MediaCategory{id, title});
    if (usedIds.contains(kAllCategory)) out.append(MediaCategory{kAllCategory, allLabel});
    return out;
}

// ---- the client -----------------------------------------------------------------------------------

StalkerPortalClient::StalkerPortalClient(std::shared_ptr<HttpClient> http, std::chrono::milliseconds requestLimit, int maxPages)
    : m_state(std::make_shared<State>()) {
    m_state->http = std::move(http);
    m_state->requestLimit = requestLimit;
    m_state->maxPages = maxPages;
}

QCoro::Task<SourceResult<PortalJson>> StalkerPortalClient::portalGetJson(QString endpoint, QString mac, std::optional<QString> token,
                                                                          PortalParams params) {
    return getJson(m_state, std::move(endpoint), std::move(mac), std::move(token), std::move(params));
}

QCoro::Task<SourceResult<QString>> StalkerPortalClient::portalHandshake(QString endpoint, QString mac) {
    return handshake(m_state, std::move(endpoint), std::move(mac));
}

QCoro::Task<SourceResult<PortalJson>> StalkerPortalClient::portalRequest(QString portal, QString mac, PortalSession session,
                                                                          PortalParams params) {
    return request(m_state, std::move(portal), std::move(mac), std::move(session), std::move(params));
}

QCoro::Task<SourceResult<QString>> StalkerPortalClient::discoverPortalEndpoint(QString portal, QString mac) {
    return discover(m_state, std::move(portal), std::move(mac));
}

QCoro::Task<SourceResult<PortalSession>> StalkerPortalClient::ensurePortalSession(QString portal, QString mac) {
    return ensureSession(m_state, std::move(portal), std::move(mac));
}

std::optional<PortalSession> StalkerPortalClient::session(const QString &portal, const QString &mac) const {
    auto it = m_state->sessions.constFind(sessionKey(portal, mac));
    if (it == m_state->sessions.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<bool> StalkerPortalClient::checkPortalProfile(QString portal, QString mac) {
    auto state = m_state;
    const auto session = co_await ensureSession(state, portal, mac);
    if (session.isFailure()) {
        logLine(QStringLiteral("profile check failed: ") + session.failure().message);
        co_return false;
    }
    const auto answer = co_await request(state, portal, mac, session.value(), kProfileParams);
    if (!answer) co_return false;
    const auto js = asJsonObject(member(answer.value().root(), "js"));
    const int64_t status = js ? textAsInt(textOf(*js, "status"), 0) : 0;
    if (status == 1 || status == 2) {
        logLine(QStringLiteral("profile check failed: the portal answered status %1 (%2)")
                    .arg(status)
                    .arg(status == 1 ? QStringLiteral("MAC address not registered") : QStringLiteral("login required")));
        co_return false;
    }
    co_return true;
}

QCoro::Task<SourceResult<PortalCatalogue>> StalkerPortalClient::loadPortalCatalogue(QString sourceKey, QString portal, QString mac,
                                                                                    QString allLabel) {
    return loadCatalogue(m_state, std::move(sourceKey), std::move(portal), std::move(mac), std::move(allLabel));
}

QCoro::Task<SourceResult<std::optional<PortalLink>>> StalkerPortalClient::createPortalLink(QString sourceKey, QString contentType,
                                                                                           QString portal, QString mac, QString itemId) {
    using LinkResult = SourceResult<std::optional<PortalLink>>;
    auto state = m_state;
    const QString type = contentType == u"movie" ? QStringLiteral("vod") : QStringLiteral("itv");
    if (!state->linkCommands.contains(sourceKey)) {
        const QString allLabel = QStringLiteral("All");
        const auto loaded = co_await loadCatalogue(state, sourceKey, portal, mac, allLabel);
        if (loaded.isFailure()) co_return LinkResult::failure(loaded.failure());
    }
    const QString cmd = state->linkCommands.value(sourceKey).value(type + u':' + itemId);
    if (cmd.isEmpty()) co_return LinkResult::success(std::nullopt);
    const auto session = co_await ensureSession(state, portal, mac);
    if (session.isFailure()) co_return LinkResult::failure(session.failure());
    const PortalParams params{{"type", type},           {"action", "create_link"}, {"cmd", cmd},
                              {"forced_storage", "undefined"}, {"disable_ad", "0"},  {"JsHttpRequest", "1-xml"}};
    const auto answer = co_await request(state, portal, mac, session.value(), params);
    const auto js = answer ? asJsonObject(member(answer.value().root(), "js")) : std::nullopt;
    const auto linkCmd = js ? member(*js, "cmd") : std::nullopt;
    if (!linkCmd || !linkCmd->is_string()) co_return LinkResult::success(std::nullopt);
    QString url = *asText(linkCmd);
    if (url.isEmpty()) co_return LinkResult::success(std::nullopt);
    // Portals answer "ffmpeg http://..." or "ffrt http://...": the player's prefix is dropped.
    const qsizetype blank = url.lastIndexOf(u' ');
    if (blank >= 0 && url.mid(blank + 1).contains(QLatin1String("://"))) url = url.mid(blank + 1);
    url = url.trimmed();
    co_return LinkResult::success(PortalLink{url, magUserAgentHeaders()});
}

QCoro::Task<QList<EpgProgram>> StalkerPortalClient::getPortalShortEpg(QString channelId, QString portal, QString mac) {
    auto state = m_state;
    const auto session = co_await ensureSession(state, portal, mac);
    if (session.isFailure()) co_return QList<EpgProgram>{};
    const PortalParams params{{"type", "itv"}, {"action", "get_short_epg"}, {"ch_id", channelId}};
    const auto answer = co_await request(state, portal, mac, session.value(), params);
    QList<EpgProgram> programmes;
    const auto rows = rowsOf(answer);
    if (!rows) co_return programmes;
    const simdjson::dom::array array = rows->get_array().value();
    for (JsonElement row : array) {
        if (!row.is_object()) continue;
        EpgProgram p;
        p.title = firstText(row, {"name", "t_time"});
        p.description = textOf(row, "descr");
        p.startTime = epochSeconds(textOf(row, "start_timestamp"));
        p.endTime = epochSeconds(textOf(row, "stop_timestamp"));
        programmes.append(std::move(p));
    }
    co_return programmes;
}

void StalkerPortalClient::clearCatalogueCache(const QString &sourceKey) {
    m_state->linkCommands.remove(sourceKey);
    m_state->catalogueLoads.remove(sourceKey);
}

bool StalkerPortalClient::hasLinkCommands(const QString &sourceKey) const { return m_state->linkCommands.contains(sourceKey); }

}  // namespace brevlin
