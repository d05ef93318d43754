#pragma once
// The deterministic stream of writes that the crash tests make (in this process over a faulty
// file system, or in a child process that is killed), and the check of what a box holds after
// the crash: every acknowledged write with its value, plus at most a prefix of the frames of the
// one write that was under way, and nothing else.

#include "app/boxstore/engine/Box.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace brevlin::tarn::test {

struct CrashOp {
    BoxEntries puts;             // one batch
    std::vector<TarnKey> deletes;  // one batch (used when puts is empty)
};

inline uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Op i of the stream of `seed`: mostly single puts over 40 keys (so compactions happen), some
// batches of three, some deletes; values of 1 to 400 bytes that name their op.
inline CrashOp crashOp(uint64_t seed, int i) {
    uint64_t r = splitMix(seed * 1'000'003 + uint64_t(i));
    auto next = [&] { return r = splitMix(r); };
    const auto key = [&] { return TarnKey(QStringLiteral("k%1").arg(next() % 40)); };
    const auto value = [&] { return TarnValue(QStringLiteral("op%1:").arg(i) + QString(int(next() % 400), QChar(u'a' + int(i % 26)))); };
    CrashOp op;
    const int kind = int(next() % 10);
    if (kind == 0) {
        op.deletes = {key(), key()};
    } else if (kind <= 2) {
        for (int n = 0; n < 3; ++n) op.puts.emplace_back(key(), value());
    } else {
        op.puts.emplace_back(key(), value());
    }
    return op;
}

using CrashModel = std::map<QString, QString>;

// The frames an op writes against the model, each as (key, value or none for a deletion).
inline std::vector<std::pair<QString, std::optional<QString>>> crashFrames(const CrashOp &op, const CrashModel &model) {
    std::vector<std::pair<QString, std::optional<QString>>> frames;
    for (const auto &[k, v] : op.puts) frames.emplace_back(k.textKey(), v.toText());
    if (op.puts.empty()) {
        CrashModel m = model;
        for (const TarnKey &k : op.deletes)
            if (m.erase(k.textKey())) frames.emplace_back(k.textKey(), std::nullopt);
    }
    return frames;
}

inline void applyFrame(CrashModel &model, const std::pair<QString, std::optional<QString>> &frame) {
    if (frame.second) model[frame.first] = *frame.second;
    else model.erase(frame.first);
}

inline void applyOp(CrashModel &model, const CrashOp &op) {
    for (const auto &f : crashFrames(op, model)) applyFrame(model, f);
}

inline QCoro::Task<void> runCrashOp(Box &box, CrashOp op) {
    if (!op.puts.empty()) co_await box.putAll(std::move(op.puts));
    else co_await box.deleteAll(std::move(op.deletes));
}

inline CrashModel contentsOf(const Box &box) {
    CrashModel m;
    for (const TarnKey &k : box.keys()) m[k.textKey()] = box.get(k)->toText();
    return m;
}

// Whether `found` is the state after `acked` ops plus a prefix of op `acked`'s frames.
inline bool survivesCrash(uint64_t seed, int acked, const CrashModel &found, QString *why = nullptr) {
    CrashModel model;
    for (int i = 0; i < acked; ++i) applyOp(model, crashOp(seed, i));
    const auto frames = crashFrames(crashOp(seed, acked), model);
    CrashModel partial = model;
    if (partial == found) return true;
    for (const auto &f : frames) {
        applyFrame(partial, f);
        if (partial == found) return true;
    }
    if (why) {
        QStringList diff;
        for (const auto &[k, v] : model)
            if (!found.count(k) || found.at(k) != v) diff << k + QStringLiteral(" expected ") + v.left(12);
        for (const auto &[k, v] : found)
            if (!model.count(k)) diff << k + QStringLiteral(" unexpected ") + v.left(12);
        *why = diff.join(QStringLiteral("; "));
    }
    return false;
}

}  // namespace brevlin::tarn::test
