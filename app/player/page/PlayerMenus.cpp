// The player's menus and sheets: subtitles, audio, aspect, settings with speed, sleep timer and
// subtitle size, stream information, online-subtitle downloads and the subtitle delay. Every
// sheet is a modal of the dialog presenter; a follow-up sheet opens only after the first one
// closed and while the page is still active.
#include "app/player/StreamInfo.h"
#include "app/player/TrackLanguage.h"
#include "app/player/page/PlayerPage.h"

#include <QPointer>
#include <algorithm>
#include <map>

namespace brevlin {

namespace {
const QUrl kOptionSheet(QStringLiteral("qrc:/qt/qml/Brevlin/Player/qml/PlayerOptionSheet.qml"));
const QUrl kSyncSheet(QStringLiteral("qrc:/qt/qml/Brevlin/Player/qml/SubtitleSyncSheet.qml"));
const QUrl kStreamInfo(QStringLiteral("qrc:/qt/qml/Brevlin/Player/qml/StreamInfoDialog.qml"));
constexpr int64_t kMenuSecond = 1'000'000;

template <typename T>
void detachMenuTask(QCoro::Task<T> task) {
    // The task moves into a parameter, which lives in the coroutine's own frame, so it outlasts
    // this call and runs on with nobody waiting for it.
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}

QVariantMap row(const QString &label, bool selected = false) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("selected"), selected}};
}

QString joined(const QString &name, const QString &value) { return name + kRowSeparator + value; }

// The ends equal the limits of the controller's setSpeed, so a choice from this table is applied
// unchanged.
const double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// 0 is the off entry; the settings sheet turns it into an absent duration.
const int kSleepMinutes[] = {0, 15, 30, 60, 90};
const double kSizes[] = {0.8, 1.0, 1.25, 1.5};
const VideoFit kFits[] = {VideoFit::contain, VideoFit::cover, VideoFit::fill, VideoFit::fitWidth, VideoFit::fitHeight};
// Matched to kFits by index: a new fit needs its label at the same place in both arrays.
const char *const kFitLabels[] = {"player_aspect_contain", "player_aspect_cover", "player_aspect_stretch",
                                  "player_aspect_fit_width", "player_aspect_fit_height"};
}  // namespace

// Shows the rows and answers the index of the picked one. No presenter, a dismissed sheet and an
// answer that is no index all give nullopt, so callers need one check and may then index their own
// lists, as long as those have one entry per row.
QCoro::Task<std::optional<int>> PlayerPage::showOptionSheet(QString title, QVariantList rows) {
    if (!m_deps.dialogs) co_return std::nullopt;
    ModalRequest request;
    request.source = kOptionSheet;
    request.properties = {{QStringLiteral("title"), title}, {QStringLiteral("rows"), rows}};
    auto picked = co_await m_deps.dialogs->showModal(std::move(request));
    if (!picked || !picked->isValid()) co_return std::nullopt;
    bool ok = false;
    const int index = picked->toInt(&ok);
    // With 3 rows the answers 0 to 2 pass, while -1 and 3 count as no choice.
    if (!ok || index < 0 || index >= rows.size()) co_return std::nullopt;
    co_return index;
}

// Keeps the controls pinned for as long as a menu, including its follow-up sheets, is open. The
// action is a parameter and so stays in this coroutine's frame until it has finished.
QCoro::Task<void> PlayerPage::runMenuAction(std::function<QCoro::Task<void>()> action) {
    QPointer self(this);
    // The copy makes the release below reach the controller that was pinned, even if the session
    // has another one by then. It also means that the page is not touched after the wait.
    auto controller = m_session.controller;
    if (controller) controller->pinControls();
    // Held back rather than passed on at once, so the controls are released on the failure path
    // too.
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (controller && !controller->isClosed()) controller->releaseControls();
    if (failure) std::rethrow_exception(failure);
}

void PlayerPage::openSubtitleMenu() { detachMenuTask(runMenuAction([this] { return showSubtitleSheet(); })); }
void PlayerPage::openAudioMenu() { detachMenuTask(runMenuAction([this] { return showAudioSheet(); })); }
void PlayerPage::openAspectMenu() { detachMenuTask(runMenuAction([this] { return showAspectSheet(); })); }
void PlayerPage::openSettingsMenu() { detachMenuTask(runMenuAction([this] { return showSettingsSheet(); })); }

// ---- audio --------------------------------------------------------------------------------------

QCoro::Task<void> PlayerPage::showAudioSheet() {
    // Becomes null when the page is destroyed while the sheet is open; it is tested after the wait
    // before a member is used.
    QPointer self(this);
    // A copy, so the rows and the later pick refer to the same track list even if the player's
    // state changes while the sheet is open.
    const PlayerState s = state();
    std::vector<MediaTrack> tracks;
    QVariantList rows;
    for (const MediaTrack &t : s.tracks.audio) {
        if (!t.isReal()) continue;
        // Grows together with the rows, because skipped entries make an index into the sheet
        // differ from one into the player's list.
        tracks.push_back(t);
        // Taken after the push, so numbering starts at 1 and counts real tracks: the second one
        // falls back to number 2.
        const QString fallback = text(QStringLiteral("player_audio_n"), {{QStringLiteral("n"), int(tracks.size())}});
        rows << row(trackLabel(fallback, t.language, t.title, [this](const QString &k) { return text(k); }),
                    t.id == s.track.audio.id);
    }
    const auto picked = co_await showOptionSheet(text(QStringLiteral("player_audio")), rows);
    if (!self || !picked || !m_session.controller) co_return;
    const MediaTrack &t = tracks[size_t(*picked)];
    m_session.controller->selectAudioTrack(t);
    if (m_deps.analytics) {
        Json p = Json::object();
        p["kind"] = "audio";
        // A track without a known language is logged as null, not as an empty string.
        p["language"] = t.language ? Json(toStd(*t.language)) : Json(nullptr);
        detachMenuTask(m_deps.analytics->logEvent(QStringLiteral("player_track_change"), p));
    }
}

// ---- subtitles ----------------------------------------------------------------------------------

QCoro::Task<void> PlayerPage::showSubtitleSheet() {
    QPointer self(this);
    const PlayerState s = state();
    const SubtitleOverlayState o = m_deps.subtitles ? m_deps.subtitles->state() : SubtitleOverlayState{};
    // While an online subtitle is active, neither "off" nor a track of the stream is marked, as
    // the downloaded row carries the mark.
    const bool online = o.isActive();
    auto localize = [this](const QString &k) { return text(k); };
    enum class Kind { track, downloaded, download, searchRetry, sync };
    std::vector<std::pair<Kind, MediaTrack>> values;
    QVariantList rows;
    values.push_back({Kind::track, MediaTrack::noTrack()});
    rows << row(text(QStringLiteral("player_off")), s.track.subtitle.id == QLatin1String("no") && !online);
    int n = 0;
    for (const MediaTrack &t : s.tracks.subtitle) {
        if (!t.isReal()) continue;
        ++n;
        values.push_back({Kind::track, t});
        const QString fallback = text(QStringLiteral("player_subtitle_n"), {{QStringLiteral("n"), n}});
        rows << row(trackLabel(fallback, t.language, t.title, localize), t.id == s.track.subtitle.id && !online);
    }
    if (online) {
        values.push_back({Kind::downloaded, {}});
        // Reads the selected subtitle without a check of its own, relying on an active overlay
        // state having one.
        const QString language = trackLabel(o.selectedSubtitle->label, o.selectedSubtitle->language, std::nullopt, localize);
        rows << row(text(QStringLiteral("player_subtitle_downloaded"), {{QStringLiteral("language"), language}}), true);
    }
    if (!o.results.empty()) {
        values.push_back({Kind::download, {}});
        rows << row(text(QStringLiteral("player_subtitle_download")));
    }
    if (o.searchFailed) {
        values.push_back({Kind::searchRetry, {}});
        rows << row(text(QStringLiteral("player_subtitle_search_retry")));
    }
    if (online) {
        values.push_back({Kind::sync, {}});
        rows << row(joined(text(QStringLiteral("player_subtitle_sync")), subtitleDelayText()));
    }
    const auto picked = co_await showOptionSheet(text(QStringLiteral("player_subtitles")), rows);
    if (!self || !picked || !isActive() || !m_session.controller) co_return;
    // Refers into a local of this coroutine, so it stays valid across the waits in the cases
    // below.
    const auto &[kind, t] = values[size_t(*picked)];
    switch (kind) {
    case Kind::track:
        // Done for the "off" row as well: without it an online subtitle would stay on beside the
        // newly chosen track.
        if (m_deps.subtitles) m_deps.subtitles->clearOnlineSubtitle();
        m_session.controller->selectSubtitleTrack(t);
        if (m_deps.analytics) {
            Json p = Json::object();
            p["kind"] = "subtitle";
            // Three outcomes are kept apart: "off" for no track, the language when known, null
            // when the track does not name one.
            p["language"] = t.id == QLatin1String("no") ? Json("off") : (t.language ? Json(toStd(*t.language)) : Json(nullptr));
            detachMenuTask(m_deps.analytics->logEvent(QStringLiteral("player_track_change"), p));
        }
        break;
    // The row shows what is in use, so picking it changes nothing.
    case Kind::downloaded: break;
    case Kind::download: co_await showSubtitleDownload(); break;
    case Kind::searchRetry:
        if (m_deps.subtitles) m_deps.subtitles->retrySearch();
        break;
    case Kind::sync: co_await showSubtitleSync(); break;
    }
}

// Picks an online result in up to three steps: the preferred languages, then a language from the
// others, then a result in that language. Closing a sheet at any step ends the whole operation
// without a download.
QCoro::Task<void> PlayerPage::showSubtitleDownload() {
    QPointer self(this);
    if (!m_deps.subtitles) co_return;
    // One copy serves all the sheets, so indexes keep matching even if a new search changes the
    // results meanwhile.
    const SubtitleOverlayState o = m_deps.subtitles->state();
    auto localize = [this](const QString &k) { return text(k); };
    auto resultLabel = [&](const OnlineSubtitle &r) {
        QStringList parts{trackLabel(r.label, r.language, std::nullopt, localize)};
        if (r.hearingImpaired) parts << text(QStringLiteral("player_subtitle_hearing_impaired"));
        if (!r.release.isEmpty()) parts << r.release;
        if (o.downloadingId == r.id) parts << text(QStringLiteral("player_subtitle_downloading"));
        return parts.join(kRowSeparator);
    };
    auto isInUse = [&](const OnlineSubtitle &r) { return o.selectedSubtitle && o.selectedSubtitle->id == r.id; };

    std::vector<OnlineSubtitle> preferred;
    std::vector<std::pair<QString, std::pair<QString, int>>> groups;  // language -> (label, count), first-seen order
    for (const OnlineSubtitle &r : o.results) {
        if (o.preferredLanguages.contains(r.language)) {
            preferred.push_back(r);
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == r.language; });
        if (it == groups.end()) groups.push_back({r.language, {r.label, 1}});
        else {
            // The label of the group's last result wins, while the group keeps its first-seen
            // place.
            it->second.first = r.label;
            ++it->second.second;
        }
    }
    // Languages with the most results come first, and the stable sort keeps equal counts in
    // first-seen order: fr 2, de 5, es 2 becomes de, fr, es.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.second.second > b.second.second; });

    std::optional<OnlineSubtitle> chosen;
    // With no preferred result the first sheet would hold nothing to choose, so it is skipped.
    bool toOthers = preferred.empty();
    if (!preferred.empty()) {
        QVariantList rows;
        for (const auto &r : preferred) rows << row(resultLabel(r), isInUse(r));
        if (!groups.empty()) rows << row(text(QStringLiteral("player_subtitle_other_languages")));
        const auto picked = co_await showOptionSheet(text(QStringLiteral("player_subtitle_download")), rows);
        if (!self || !picked || !isActive()) co_return;
        // The extra last row has the index preferred.size(): with 3 preferred results, 0 to 2
        // choose one and 3 leads to the other languages.
        if (size_t(*picked) < preferred.size()) chosen = preferred[size_t(*picked)];
        else toOthers = true;
    }
    if (!chosen && toOthers) {
        if (groups.empty()) co_return;
        QVariantList rows;
        for (const auto &[language, g] : groups)
            rows << row(text(QStringLiteral("player_subtitle_language_count"),
                             {{QStringLiteral("language"), trackLabel(g.first, language, std::nullopt, localize)},
                              {QStringLiteral("count"), g.second}}),
                        o.selectedSubtitle && o.selectedSubtitle->language == language);
        const auto pickedGroup = co_await showOptionSheet(text(QStringLiteral("player_subtitle_other_languages")), rows);
        if (!self || !pickedGroup || !isActive()) co_return;
        const QString language = groups[size_t(*pickedGroup)].first;
        // Reported before the next sheet opens, so it takes effect even if the user then picks no
        // result.
        m_deps.subtitles->chooseOtherLanguage(language);
        std::vector<OnlineSubtitle> inLanguage;
        QVariantList resultRows;
        // The same snapshot formed the groups, so at least one result matches here and the sheet
        // is not empty.
        for (const auto &r : o.results)
            if (r.language == language) {
                inLanguage.push_back(r);
                resultRows << row(resultLabel(r), isInUse(r));
            }
        const auto picked = co_await showOptionSheet(text(QStringLiteral("player_subtitle_download")), resultRows);
        if (!self || !picked || !isActive()) co_return;
        chosen = inLanguage[size_t(*picked)];
    }
    if (!chosen || !isActive()) co_return;
    // The copy lets the download go on without reading the page, which may be destroyed meanwhile;
    // self is tested before members are used again.
    auto subtitles = m_deps.subtitles;
    const bool applied = co_await subtitles->downloadAndApply(*chosen);
    if (!self) co_return;
    // The controller gives up the stream's own subtitle only after success, so a failed download
    // leaves the selected track alone and shows a toast.
    if (applied) {
        if (m_session.controller) m_session.controller->useOnlineSubtitle();
    } else if (m_deps.toasts) {
        m_deps.toasts->showToast(buildToast(keyText(QStringLiteral("player_subtitle_download_failed"))));
    }
}

QString PlayerPage::subtitleDelayText() const {
    const int64_t delay = m_deps.subtitles ? m_deps.subtitles->state().delay : 0;
    return text(QStringLiteral("player_subtitle_sync_value"), {{QStringLiteral("value"), subtitleDelayValue(delay)}});
}

void PlayerPage::shiftSubtitleDelay(int milliseconds) {
    // The sheet works in milliseconds and the overlay in microseconds: a step of 250 passes on
    // 250,000, and a negative step shifts the other way.
    if (m_deps.subtitles) m_deps.subtitles->shiftDelay(int64_t(milliseconds) * 1000);
}

void PlayerPage::resetSubtitleDelay() {
    if (m_deps.subtitles) m_deps.subtitles->resetDelay();
}

QCoro::Task<void> PlayerPage::showSubtitleSync() {
    if (!m_deps.dialogs) co_return;
    ModalRequest request;
    request.source = kSyncSheet;
    // The sheet gets the page itself and its answer is ignored, so changes have to go through the
    // page's own methods.
    request.properties = {{QStringLiteral("page"), QVariant::fromValue<QObject *>(this)}};
    co_await m_deps.dialogs->showModal(std::move(request));
}

// ---- aspect and settings ------------------------------------------------------------------------

QCoro::Task<void> PlayerPage::showAspectSheet() {
    QPointer self(this);
    QVariantList rows;
    // The row index is also the index into kFits, which the pick below relies on.
    for (size_t i = 0; i < std::size(kFits); ++i) rows << row(text(QString::fromLatin1(kFitLabels[i])), kFits[i] == state().fit);
    const auto picked = co_await showOptionSheet(text(QStringLiteral("player_aspect_ratio")), rows);
    if (!self || !picked || !m_session.controller) co_return;
    const VideoFit fit = kFits[size_t(*picked)];
    m_session.controller->setFit(fit);
    // The fit is applied to the running player in any case, but the settings are written only when
    // the stored name differs.
    if (m_deps.settings && m_deps.settings->current().aspect != videoFitName(fit)) {
        PlayerSettings s = m_deps.settings->current();
        s.aspect = videoFitName(fit);
        m_deps.settings->update(s);
    }
}

QCoro::Task<void> PlayerPage::showSettingsSheet() {
    QPointer self(this);
    if (!m_session.controller) co_return;
    const PlayerState s = state();
    const PlayerSettings settings = m_deps.settings ? m_deps.settings->current() : PlayerSettings{};
    const Localizer localize = [this](const QString &k, const QVariantMap &a) { return text(k, a); };
    auto onOff = [this](bool on) { return text(on ? QStringLiteral("player_switch_on") : QStringLiteral("player_switch_off")); };

    // Parallel to the rows, since two of them are conditional: index 0 is the speed when it can be
    // changed, otherwise the sleep timer.
    std::vector<PlayerSetting> kinds;
    QVariantList rows;
    if (m_session.controller->canChangeSpeed()) {
        kinds.push_back(PlayerSetting::speed);
        rows << row(joined(text(QStringLiteral("player_speed")), speedLabel(s.speed, localize)));
    }
    kinds.push_back(PlayerSetting::sleepTimer);
    rows << row(joined(text(QStringLiteral("player_sleep_timer")), sleepLabel(s.sleepTimerMinutes, localize)));
    kinds.push_back(PlayerSetting::subtitleSize);
    rows << row(joined(text(QStringLiteral("player_subtitle_size")), subtitleSizeLabel(settings.subtitleScale, localize)));
    kinds.push_back(PlayerSetting::subtitleBackground);
    rows << row(joined(text(QStringLiteral("player_subtitle_background")), onOff(settings.subtitleBackground)),
                settings.subtitleBackground);
    if (m_params && m_params->contentType == StreamType::series) {
        kinds.push_back(PlayerSetting::autoPlayNext);
        rows << row(joined(text(QStringLiteral("player_autoplay_next")), onOff(settings.autoPlayNext)), settings.autoPlayNext);
    }
    kinds.push_back(PlayerSetting::streamInfo);
    rows << row(text(QStringLiteral("player_stream_info")));

    const auto picked = co_await showOptionSheet(text(QStringLiteral("player_settings")), rows);
    if (!self || !picked || !isActive() || !m_session.controller) co_return;
    // Held across the second sheet, so the choice goes to the player the menu was opened for; it
    // is tested for being closed before use.
    auto controller = m_session.controller;
    switch (kinds[size_t(*picked)]) {
    case PlayerSetting::speed: {
        QVariantList speedRows;
        // The exact comparison works for speeds set from this same table; another speed leaves
        // every row unmarked.
        for (double v : kSpeeds) speedRows << row(speedLabel(v, localize), v == s.speed);
        const auto p = co_await showOptionSheet(text(QStringLiteral("player_speed")), speedRows);
        if (self && p && !controller->isClosed()) co_await controller->setSpeed(kSpeeds[*p]);
        break;
    }
    case PlayerSetting::sleepTimer: {
        QVariantList sleepRows;
        for (int m : kSleepMinutes) sleepRows << row(sleepLabel(m, localize), m == s.sleepTimerMinutes);
        const auto p = co_await showOptionSheet(text(QStringLiteral("player_sleep_timer")), sleepRows);
        if (!self || !p || controller->isClosed()) break;
        const int minutes = kSleepMinutes[*p];
        // Widened before multiplying, as 90 minutes are 5,400,000,000 microseconds, more than 32
        // bits hold. 0 minutes passes no duration, which cancels the timer.
        controller->setSleepTimer(minutes > 0 ? std::optional<int64_t>(int64_t(minutes) * 60 * kMenuSecond) : std::nullopt);
        break;
    }
    case PlayerSetting::subtitleSize: {
        QVariantList sizeRows;
        for (double v : kSizes) sizeRows << row(subtitleSizeLabel(v, localize), v == settings.subtitleScale);
        const auto p = co_await showOptionSheet(text(QStringLiteral("player_subtitle_size")), sizeRows);
        if (!self || !p || !m_deps.settings) break;
        // Read again after the wait: writing back the copy from the start of the menu would undo
        // settings changed in the meantime.
        PlayerSettings next = m_deps.settings->current();
        next.subtitleScale = kSizes[*p];
        m_deps.settings->update(next);
        break;
    }
    case PlayerSetting::subtitleBackground:
    case PlayerSetting::autoPlayNext: {
        if (!m_deps.settings) break;
        PlayerSettings next = m_deps.settings->current();
        // Flips the value stored now, not the one the row displayed. Both switches share this
        // case, so the picked kind decides which field changes.
        if (kinds[size_t(*picked)] == PlayerSetting::subtitleBackground) next.subtitleBackground = !next.subtitleBackground;
        else next.autoPlayNext = !next.autoPlayNext;
        m_deps.settings->update(next);
        break;
    }
    case PlayerSetting::streamInfo: co_await showStreamInfo(); break;
    }
}

QCoro::Task<void> PlayerPage::showStreamInfo() {
    if (!m_deps.dialogs) co_return;
    ModalRequest request;
    request.source = kStreamInfo;
    request.properties = {{QStringLiteral("page"), QVariant::fromValue<QObject *>(this)}};
    co_await m_deps.dialogs->showModal(std::move(request));
}

QCoro::Task<QVariantList> PlayerPage::streamInfoRows() {
    // Without an engine the default values are used, so the dialog still gets its rows.
    StreamInfoValues values;
    if (m_session.engine) values = co_await readStreamInfo(m_session.engine);
    QVariantList out;
    // Qualified because the member function of the same name would otherwise hide the free one.
    for (const StreamInfoRow &r : brevlin::streamInfoRows(values, [this](const QString &k) { return text(k); }))
        out << QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("value"), r.value}};
    co_return out;
}

void PlayerPage::refreshStreamInfo(QObject *receiver) {
    QPointer self(this);
    QPointer<QObject> target(receiver);
    // The pointers are passed as parameters, not captured: parameters are kept in the coroutine's
    // frame, while captures would vanish with the temporary lambda at its first wait.
    [](QPointer<PlayerPage> page, QPointer<QObject> to) -> QCoro::Task<void> {
        if (!page) co_return;
        const QVariantList rows = co_await page->streamInfoRows();
        // The dialog may have closed meanwhile: then nobody takes the rows.
        if (to) to->setProperty("rows", rows);
    }(self, target);
}

}  // namespace brevlin
