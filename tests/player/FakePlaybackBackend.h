/*
 * Properties set through setProperty gather in pendingOptions until the next open takes them into
 * its record, which lets option() tell what was in force for which open. A test can hold an open
 * or a stop at a gate and complete it later. The state is public, for tests to read and change
 * directly.
 */
#pragma once
// A scripted PlaybackBackend: records every call, answers each at once, and lets the test publish
// engine events and choose which opens fail.

#include "app/player/engine/PlaybackBackend.h"

#include <QMap>
#include <functional>

namespace brevlin::test {

class FakePlaybackBackend final : public PlaybackBackend {
public:
    struct Open {
        QString url;
        HeaderList headers;
        QMap<QString, EngineValue> options;  // the properties set since the previous open
    };
    std::vector<Open> opens;
    QMap<QString, EngineValue> pendingOptions;
    std::vector<int64_t> seeks;
    std::vector<std::pair<TrackKind, QString>> trackSets;
    std::vector<double> volumes;
    int stops = 0, pauses = 0, plays = 0;
    std::function<bool(const QString &url)> openFails = [](const QString &) { return false; };
    // Returned as it stands: play, seek and setVolume do not touch it, so a test that needs other
    // values sets them here.
    EngineSnapshot snap;
    std::optional<Completion> openGate;  // when set, opens wait for it before they answer
    std::optional<Completion> stopGate;  // when set, stops wait for it before they answer

    bool isLibmpv() const override { return true; }
    QCoro::Task<Result<Unit>> open(QString url, HeaderList headers) override {
        // Recorded before any wait, so a test can see an open that is still held. The exchange
        // leaves an empty map, so options do not carry over to the following open.
        opens.push_back({url, headers, std::exchange(pendingOptions, {})});
        if (openGate) {
            // The copy lives in the coroutine frame, so the test may reset or replace openGate
            // while this open is suspended.
            const Completion gate = *openGate;
            co_await gate;
        }
        // Asked only after the gate, so a test can still decide the outcome of an open it is
        // holding.
        if (openFails(url)) co_return resultFailure(QString::fromUtf8("loadfile: refused"));
        co_return resultSuccess();
    }
    QCoro::Task<Result<Unit>> play() override { ++plays; co_return resultSuccess(); }
    QCoro::Task<Result<Unit>> pause() override { ++pauses; co_return resultSuccess(); }
    QCoro::Task<Result<Unit>> stop() override {
        // Counted before the gate, so a held stop already shows in stops.
        ++stops;
        if (stopGate) {
            const Completion gate = *stopGate;
            co_await gate;
        }
        co_return resultSuccess();
    }
    QCoro::Task<Result<Unit>> seek(int64_t p) override { seeks.push_back(p); co_return resultSuccess(); }
    QCoro::Task<Result<Unit>> setVolume(double v) override { volumes.push_back(v); co_return resultSuccess(); }
    QCoro::Task<Result<Unit>> setRate(double) override { co_return resultSuccess(); }
    QCoro::Task<Result<Unit>> setTrack(TrackKind kind, MediaTrack t) override {
        trackSets.push_back({kind, t.id});
        co_return resultSuccess();
    }
    QCoro::Task<Result<Unit>> setProperty(QString name, EngineValue value) override {
        // Setting a name twice before an open keeps the later value.
        pendingOptions.insert(name, value);
        co_return resultSuccess();
    }
    QCoro::Task<std::optional<QString>> readProperty(QString) override { co_return std::nullopt; }
    void dispose() override {}
    EngineSnapshot snapshot() const override { return snap; }

    QString option(size_t openIndex, const QString &name) const {
        // at() throws for an open that has not happened. A property that was not set, or that
        // holds something other than a string, gives a null QString, so the two look alike to the
        // caller.
        const auto v = opens.at(openIndex).options.value(name);
        return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
    }
};

}  // namespace brevlin::test
