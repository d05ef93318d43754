/*
 * Picks audio, subtitle and video tracks from a remembered choice or the preferred language, and
 * stores what the user picks by hand. The owner derives a key, reads the stored choice and passes
 * both to setItem(); applyTracks() can then run repeatedly as the engine's track lists fill in.
 * The settled flags stop audio and subtitles from being decided again once a rule has matched.
 * Manual picks go through m_select as well and then update the stored choice.
 */
#include "app/player/TrackChooser.h"

#include "app/player/PlayerTask.h"
#include "app/player/TrackLanguage.h"

namespace brevlin {

TrackChooser::TrackChooser(std::shared_ptr<TrackChoiceReader> reader, std::shared_ptr<TrackChoiceWriter> writer, Select select)
    : m_reader(std::move(reader)), m_writer(std::move(writer)), m_select(std::move(select)) {}

// Episodes of a series share one key, so a choice made in one applies to the next. Live streams
// get no key, and an empty series id falls back to the stream's own.
std::optional<QString> TrackChooser::keyFor(StreamType type, const QString &streamId, const std::optional<QString> &seriesId) {
    if (type == StreamType::live) return std::nullopt;
    if (seriesId && !seriesId->isEmpty()) return TrackChoice::seriesKey(*seriesId);
    return TrackChoice::movieKey(streamId);
}

QCoro::Task<TrackChoice> TrackChooser::read(QString key) const {
    // Held here: the chooser may be gone when the store answers.
    auto reader = m_reader;
    if (!reader) co_return TrackChoice{};
    auto r = co_await reader->call(key);
    TrackChoice found;
    // A failed read and an absent entry both end as a default choice, which setItem() treats as
    // nothing remembered.
    if (r.isSuccess() && r.value()) found = *r.value();
    co_return found;
}

void TrackChooser::setItem(std::optional<QString> key, const TrackChoice &choice) {
    m_key = std::move(key);
    m_choice.reset();
    if (!(choice == TrackChoice{})) m_choice = choice;
}

void TrackChooser::applyTracks(const TrackLists &tracks, const TrackSelection &selected, const QString &preferredLanguage) {
    applyVideoDefault(tracks, selected);
    applyAudio(tracks, selected, preferredLanguage);
    applySubtitles(tracks, selected, preferredLanguage);
}

void TrackChooser::applyVideoDefault(const TrackLists &tracks, const TrackSelection &selected) {
    // Acts only when video is switched off, then selects the first real video track.
    if (selected.video.id != QLatin1String("no")) return;
    for (const auto &t : tracks.video)
        if (t.isReal()) {
            m_select(TrackKind::video, t);
            return;
        }
}

void TrackChooser::applyAudio(const TrackLists &tracks, const TrackSelection &selected, const QString &preferredLanguage) {
    if (m_audioSettled) return;
    const QString wanted = m_choice && m_choice->audioLanguage ? *m_choice->audioLanguage : preferredLanguage;
    for (const auto &t : tracks.audio) {
        if (!t.isReal()) continue;
        auto d = detectTrackLanguage(t);
        // Without a match nothing is settled, so a track that appears in a later list can still be
        // chosen.
        if (!d || d->code != wanted) continue;
        m_audioSettled = true;
        // A matching track that already plays is settled without selecting it again.
        if (t.id != selected.audio.id) m_select(TrackKind::audio, t);
        return;
    }
}

// A remembered choice comes first. Without one, a full subtitle track already selected is kept,
// audio in the preferred language needs no subtitles, and otherwise the first full track in that
// language is selected. Paths that return without settling wait for a later track list.
void TrackChooser::applySubtitles(const TrackLists &tracks, const TrackSelection &selected, const QString &preferredLanguage) {
    if (m_subtitleSettled) return;
    std::vector<MediaTrack> real;
    for (const auto &t : tracks.subtitle)
        if (t.isReal()) real.push_back(t);
    const auto &choice = m_choice;
    const bool remembered = choice && (choice->subtitlesOff || choice->subtitleLanguage);
    if (!remembered) {
        if (real.empty()) return;
        const MediaTrack &sel = selected.subtitle;
        if (sel.isReal()) {
            auto d = detectTrackLanguage(sel);
            // Forced subtitles usually cover only foreign passages, so they do not count as a full
            // track and the search goes on.
            if (!d || d->qualifier != QLatin1String("forced")) {
                m_subtitleSettled = true;
                return;
            }
        }
        const MediaTrack &audio = selected.audio;
        // Until the audio track is known, it cannot be told whether subtitles are needed.
        if (!audio.isReal()) return;
        if (auto d = detectTrackLanguage(audio); d && d->code == preferredLanguage) {
            m_subtitleSettled = true;
            return;
        }
        for (const auto &t : real) {
            auto d = detectTrackLanguage(t);
            if (d && d->code == preferredLanguage && d->qualifier != QLatin1String("forced")) {
                m_subtitleSettled = true;
                m_select(TrackKind::subtitle, t);
                return;
            }
        }
        return;
    }
    if (choice->subtitlesOff) {
        m_subtitleSettled = true;
        m_select(TrackKind::subtitle, MediaTrack::noTrack());
        return;
    }
    if (auto t = findSubtitleTrack(real, *choice->subtitleLanguage, choice->subtitleQualifier)) {
        m_subtitleSettled = true;
        m_select(TrackKind::subtitle, *t);
    }
}

// Applies the change to the current choice, or to a default one, and keeps it in memory even
// without a writer. It is stored under the item's key, if there is one, and also under the global
// key; neither write is awaited.
void TrackChooser::remember(const std::function<TrackChoice(TrackChoice)> &updateChoice) {
    const TrackChoice next = updateChoice(m_choice.value_or(TrackChoice{}));
    m_choice = next;
    if (!m_writer) return;
    if (m_key) detachPlayerTask(m_writer->call(*m_key, next));
    detachPlayerTask(m_writer->call(TrackChoice::kGlobalKey, next));
}

void TrackChooser::selectAudio(const MediaTrack &track) {
    m_select(TrackKind::audio, track);
    remember([&](TrackChoice c) {
        // A track whose language is not recognised leaves the remembered language as it was.
        if (auto d = detectTrackLanguage(track)) c.audioLanguage = d->code;
        return c;
    });
}

void TrackChooser::selectSubtitle(const MediaTrack &track) {
    m_select(TrackKind::subtitle, track);
    m_subtitleSettled = true;
    remember([&](TrackChoice c) {
        const auto d = track.isReal() ? detectTrackLanguage(track) : std::nullopt;
        // An unrecognised language clears the remembered one; unless subtitles were turned off,
        // the automatic rules then apply to the next item again.
        c.subtitleLanguage = d ? std::optional(d->code) : std::nullopt;
        c.subtitleQualifier = d ? d->qualifier : QString();
        c.subtitlesOff = track.id == QLatin1String("no");
        return c;
    });
}

}  // namespace brevlin
