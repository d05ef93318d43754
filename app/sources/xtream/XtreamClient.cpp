/*
 * Asks a panel's player_api.php for account details, categories, streams, series and guide data. A
 * load method builds its address with XtreamRequester, picks a reader and a body limit and passes
 * them to executeXtreamRequest. Single-object answers go through rootReader. List answers go
 * through listReader, which notes a body that was no list, and listOrFailure, which turns that
 * note into a failure. XtreamClientRegistry creates a client on the first use of a key and returns
 * the same one afterwards.
 */
#include "app/sources/xtream/XtreamClient.h"

#include "app/core/Utf8.h"
#include "app/sources/xtream/LenientList.h"
#include "app/sources/xtream/XtreamReaders.h"

#include <simdjson.h>

namespace brevlin {

namespace {

// Without a category, or with one that has no id, the request carries no category_id and so is not
// narrowed.
QueryItems categoryFilter(const std::optional<XtreamCategory> &c) {
    if (!c || !c->categoryId) return {};
    return {{QStringLiteral("category_id"), QString::number(*c->categoryId)}};
}

// A list answer, and why its body was no JSON list when it gave no item: an HTML page, a
// document simdjson refuses, a text or null. Read leniently such a body is an empty list, which
// the catalogue would take for a panel's empty list and store in place of what it holds.
template <typename Item>
struct ListAnswer {
    QList<Item> items;
    // Set only when items is empty; listOrFailure turns a set value into a failure without looking
    // at items.
    std::optional<QString> notAList;
};

// Skips the four JSON whitespace characters and judges by the first other one. An empty or blank
// body opens no list.
bool opensList(const QByteArray &body) {
    for (char c : body)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c == '[';
    return false;
}

template <typename Item>
auto listReader(Item (*itemReader)(const JsonFields &, ParseContext &, const JsonPath &)) {
    return [itemReader](QByteArray body) {
        // This has to come before the next line, which moves the body away.
        const bool list = opensList(body);
        auto parsed = parseLenientList(std::move(body), itemReader);
        ParseResult<ListAnswer<Item>> out{{std::move(parsed.value), std::nullopt}, std::move(parsed.warnings)};
        // One readable item is enough to accept the answer, whatever warnings came with it.
        if (!out.value.items.isEmpty()) return out;
        // Only these two codes at the root path "$" mark the document itself as unusable; warnings
        // at other paths leave the list valid, even if it is empty.
        for (const ParseWarning &w : out.warnings)
            if (w.jsonPath == u"$" && (w.code == u"invalid_json" || w.code == u"invalid_list")) {
                out.value.notAList = w.message;
                return out;
            }
        // This catches bodies that gave neither items nor such a warning. A body of null starts
        // with "n" and is refused, while "[]" opens with a bracket and stays an empty list.
        if (!list) out.value.notAList = QStringLiteral("Expected a list value.");
        return out;
    };
}

// The list, or a failure (badBody) for a body that was no JSON list: a list that cannot be read
// fails as one that cannot be fetched does. A true empty list ("[]") is an empty list.
template <typename Item>
SourceResult<QList<Item>> listOrFailure(SourceResult<ListAnswer<Item>> answer, const QString &action) {
    if (!answer) return SourceResult<QList<Item>>::failure(answer.failure());
    ListAnswer<Item> list = std::move(answer).value();
    if (list.notAList)
        return SourceResult<QList<Item>>::failure(SourceError::of(
            QStringLiteral("FormatException: ") + action + QStringLiteral(" answered no JSON list: ") + *list.notAList,
            HttpErrorKind::badBody));
    return SourceResult<QList<Item>>::success(std::move(list.items));
}

template <typename T>
auto rootReader(T (*reader)(std::optional<JsonValue>, ParseContext &)) {
    // The kind of the root is not checked here; what an unexpected root gives is up to the reader.
    return [reader](QByteArray body) { return runLenientParse(std::move(body), reader); };
}

}  // namespace

// The static task is created by the first call and awaited by later ones too, so they share one
// trial run. The lambda captures nothing, which matters because its coroutine can outlive the
// lambda object itself.
QCoro::Task<bool> probeBackgroundParsing() {
    // A worker pool that cannot start a thread gives no answer; then bodies are read inline.
    static SharedTask<bool> probe([]() -> QCoro::Task<bool> {
        try {
            co_return co_await runInWorker([] { return true; });
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what()).toLower();
            // Only these wordings count as a missing worker pool and give false; another exception
            // is thrown on.
            if (text.contains("not supported") || text.contains("unsupported") || text.contains("disabled")) co_return false;
            throw;
        }
    }());
    co_return co_await probe.get();
}

XtreamRequester::XtreamRequester(QString origin, QString username, QString password)
    : m_origin(std::move(origin)),
      m_credentials{{QStringLiteral("username"), std::move(username)}, {QStringLiteral("password"), std::move(password)}} {}

QUrl XtreamRequester::apiUrl() const { return urlWithQuery(m_origin, QStringLiteral("/player_api.php"), m_credentials); }

// Starts from a copy of the credentials and gives each key one place: set overwrites a key that is
// there and appends a new one. For series 7 the items are username, password,
// action=get_series_info and series_id=7. The extras come last, so one named "action" would
// replace the action.
QUrl XtreamRequester::xtreamActionUrl(const QString &action, const QueryItems &extra) const {
    QueryItems items = m_credentials;
    auto set = [&](const QString &key, const QString &value) {
        for (auto &item : items)
            if (item.first == key) {
                item.second = value;
                return;
            }
        items.append({key, value});
    };
    set(QStringLiteral("action"), action);
    for (const auto &[k, v] : extra) set(k, v);
    return urlWithQuery(m_origin, QStringLiteral("/player_api.php"), items);
}

// Hands back the body undecoded, and only after status 200 and a passed UTF-8 check, so the
// parsers behind it can rely on valid text.
QCoro::Task<SourceResult<QByteArray>> XtreamRequester::fetchXtream(QUrl url, CallOptions options, qint64 maxBodyBytes) {
    HttpRequest request;
    request.url = url;
    request.timeout = options.timeout;
    request.maxBodyBytes = maxBodyBytes;
    request.cancellation = options.cancellation;
    auto result = co_await m_http.send(std::move(request));
    if (!result) co_return SourceResult<QByteArray>::failure(SourceError::fromHttp(result.failure()));
    HttpResponse response = std::move(result).value();
    if (response.status != 200) {
        // The address carries the username and password in its query, so it goes through redactUrl
        // before it enters the message.
        const QString message = QStringLiteral("Request to ") + redactUrl(url).toString() +
                                QStringLiteral(" failed with status code ") + QString::number(response.status) + '.';
        co_return SourceResult<QByteArray>::failure(requestException(message, HttpErrorKind::httpStatus, response.status));
    }
    // simdjson's vectorised check passes whole catalogues quickly; only a failing body pays for
    // finding the offset.
    if (!simdjson::validate_utf8(response.body.constData(), size_t(response.body.size()))) {
        const int64_t offset = firstInvalidUtf8(response.body.constData(), response.body.size());
        co_return SourceResult<QByteArray>::failure(
            SourceError::of(QStringLiteral("FormatException: Invalid UTF-8 byte (at offset %1)").arg(offset), HttpErrorKind::badBody));
    }
    co_return SourceResult<QByteArray>::success(std::move(response.body));
}

// ---- public surface -----------------------------------------------------------------------------

QCoro::Task<SourceResult<XtreamGeneralInformation>> XtreamCode::loadServerInformation(CallOptions o) {
    co_return co_await m_requester->executeXtreamRequest(m_requester->apiUrl(), rootReader(&readAccountInfo), o, kAccountInfoBodyCap);
}

QCoro::Task<SourceResult<QList<XtreamCategory>>> XtreamCode::requestCategories(QString action, CallOptions o) {
    auto answer = co_await m_requester->executeXtreamRequest(m_requester->xtreamActionUrl(action), listReader(&readCategory), o,
                                                             kCategoryListBodyCap);
    co_return listOrFailure(std::move(answer), action);
}
QCoro::Task<SourceResult<QList<XtreamCategory>>> XtreamCode::loadLiveCategories(CallOptions o) {
    return requestCategories(QStringLiteral("get_live_categories"), std::move(o));
}
QCoro::Task<SourceResult<QList<XtreamCategory>>> XtreamCode::loadVodCategories(CallOptions o) {
    return requestCategories(QStringLiteral("get_vod_categories"), std::move(o));
}
QCoro::Task<SourceResult<QList<XtreamCategory>>> XtreamCode::loadSeriesCategories(CallOptions o) {
    return requestCategories(QStringLiteral("get_series_categories"), std::move(o));
}

// Live channels, movies and series share these steps and the same body limit; they differ in
// action and item reader. The action is used twice, in the address and in the message of
// listOrFailure.
QCoro::Task<SourceResult<QList<LiveStream>>> XtreamCode::loadLiveStreams(std::optional<XtreamCategory> c, CallOptions o) {
    const QString action = QStringLiteral("get_live_streams");
    auto answer = co_await m_requester->executeXtreamRequest(m_requester->xtreamActionUrl(action, categoryFilter(c)),
                                                             listReader(&readLiveStreamRecord), o, kStreamListBodyCap);
    co_return listOrFailure(std::move(answer), action);
}

QCoro::Task<SourceResult<QList<Movie>>> XtreamCode::loadVodStreams(std::optional<XtreamCategory> c, CallOptions o) {
    const QString action = QStringLiteral("get_vod_streams");
    auto answer = co_await m_requester->executeXtreamRequest(m_requester->xtreamActionUrl(action, categoryFilter(c)),
                                                             listReader(&readMovieRecord), o, kStreamListBodyCap);
    co_return listOrFailure(std::move(answer), action);
}

QCoro::Task<SourceResult<QList<Series>>> XtreamCode::loadSeries(std::optional<XtreamCategory> c, CallOptions o) {
    const QString action = QStringLiteral("get_series");
    auto answer = co_await m_requester->executeXtreamRequest(m_requester->xtreamActionUrl(action, categoryFilter(c)),
                                                             listReader(&readSeriesRecord), o, kStreamListBodyCap);
    co_return listOrFailure(std::move(answer), action);
}

QCoro::Task<SourceResult<XtreamSeriesInfo>> XtreamCode::loadSeriesInfo(XtreamSeriesItem item, CallOptions o) {
    // The id is checked before the address is built, so an item without one fails without a
    // request. The two guide methods below do the same with the stream id.
    if (!item.seriesId)
        co_return SourceResult<XtreamSeriesInfo>::failure(requestException(QStringLiteral("seriesId is required for seriesInfo requests.")));
    const QUrl url = m_requester->xtreamActionUrl(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), QString::number(*item.seriesId)}});
    co_return co_await m_requester->executeXtreamRequest(url, rootReader(&readSeriesInfo), o, kTitleInfoBodyCap);
}

QCoro::Task<SourceResult<XtreamShortEpg>> XtreamCode::loadShortEpg(XtreamLiveStreamItem item, CallOptions o) {
    if (!item.streamId)
        co_return SourceResult<XtreamShortEpg>::failure(requestException(QStringLiteral("streamId is required for channelEpg requests.")));
    const QUrl url = m_requester->xtreamActionUrl(QStringLiteral("get_short_epg"), {{QStringLiteral("stream_id"), QString::number(*item.streamId)}});
    co_return co_await m_requester->executeXtreamRequest(url, rootReader(&readShortEpg), o, kGuideBodyCap);
}

QCoro::Task<SourceResult<XtreamEpgTable>> XtreamCode::loadEpgTable(XtreamLiveStreamItem item, CallOptions o) {
    if (!item.streamId)
        co_return SourceResult<XtreamEpgTable>::failure(requestException(QStringLiteral("streamId is required for channelEpgTable requests.")));
    const QUrl url = m_requester->xtreamActionUrl(QStringLiteral("get_simple_data_table"), {{QStringLiteral("stream_id"), QString::number(*item.streamId)}});
    co_return co_await m_requester->executeXtreamRequest(url, rootReader(&readEpgTable), o, kGuideBodyCap);
}

// Each call makes a new client with its own requester; reuse happens in XtreamClientRegistry.
std::shared_ptr<XtreamCode> createXtreamClient(const QString &username, const QString &password, const ServerAddress &address) {
    auto requester = std::make_unique<XtreamRequester>(address.origin(), username, password);
    return std::make_shared<XtreamCode>(std::move(requester));
}

Result<std::shared_ptr<XtreamCode>> XtreamClientRegistry::getXtreamClient(const AccountCredentials &c) {
    const QString key = xtreamClientKey(c);
    // A hit returns at once without comparing the credentials, so a changed password reaches a new
    // client only if it changes the key.
    if (auto it = m_clients.constFind(key); it != m_clients.constEnd()) return resultSuccess(*it);
    // A bad server URL is not stored, so the next call with the same key parses it again, and logs
    // again if it still fails.
    auto address = ServerAddress::fromServerUrl(c.serverUrl);
    if (!address) {
        const QString error = QStringLiteral("FormatException: Invalid server URL: ") + redactSecrets(c.serverUrl);
        m_logger.logError(QStringLiteral("❌ XtreamCode initialization failed: ") + error, QStringLiteral("XtreamClientRegistry"));
        return resultFailure(error);
    }
    auto client = m_factory(c.username, c.password, *address);
    // The map keeps one reference and the caller gets another, so the client lives at least as
    // long as its entry.
    m_clients.insert(key, client);
    return resultSuccess(std::move(client));
}

}  // namespace brevlin
