#pragma once
// The player's track choice: which audio and subtitle tracks an open starts with (the remembered
// choice of the series or film, else the global one, else the preferred language), the first real
// video track, and the user's picks, remembered per item and globally.
//
// Threads: UI thread only. Selections go to the engine through the injected select function and
// are not awaited; saves are not awaited either.

#include "app/player/PlayerServices.h"
#include "app/player/engine/PlaybackBackend.h"

#include <functional>
#include <memory>
#include <optional>

namespace brevlin {

class TrackChooser {
public:
    using Select = std::function<void(TrackKind, MediaTrack)>;
    TrackChooser(std::shared_ptr<TrackChoiceReader> reader, std::shared_ptr<TrackChoiceWriter> writer, Select select);

    // The key an item's choice is kept under: its series, else the film; none for a channel.
    static std::optional<QString> keyFor(StreamType type, const QString &streamId, const std::optional<QString> &seriesId);
    // The stored choice under key, empty when there is none or the read failed.
    QCoro::Task<TrackChoice> read(QString key) const;
    // The item's key and its loaded choice (an empty choice is none).
    void setItem(std::optional<QString> key, const TrackChoice &choice);
    // A new open settles audio and subtitles afresh.
    void restart() { m_audioSettled = m_subtitleSettled = false; }
    // The stream's tracks (or its selection) changed: apply the defaults that are still open.
    void applyTracks(const TrackLists &tracks, const TrackSelection &selected, const QString &preferredLanguage);
    void applySubtitles(const TrackLists &tracks, const TrackSelection &selected, const QString &preferredLanguage);
    // The user's picks from the menus, or an online subtitle that takes the stream's own off.
    void selectAudio(const MediaTrack &track);
    void selectSubtitle(const MediaTrack &track);
    void settleSubtitles() { m_subtitleSettled = true; }
    void remember(const std::function<TrackChoice(TrackChoice)> &update);

    const std::optional<TrackChoice> &choice() const { return m_choice; }
    const std::optional<QString> &key() const { return m_key; }

private:
    void applyVideoDefault(const TrackLists &tracks, const TrackSelection &selected);
    void applyAudio(const TrackLists &tracks, const TrackSelection &selected, const QString &preferredLanguage);

    std::shared_ptr<TrackChoiceReader> m_reader;
    std::shared_ptr<TrackChoiceWriter> m_writer;
    Select m_select;
    std::optional<QString> m_key;
    std::optional<TrackChoice> m_choice;
    bool m_audioSettled = false, m_subtitleSettled = false;
};

}  // namespace brevlin
