#pragma once
// One frame of a box file in memory: a key with its value, or a deletion of the key.

#include "app/boxstore/engine/TarnValue.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace brevlin::tarn {

struct Frame {
    TarnKey key;
    TarnValue value;  // null for a deletion
    bool deleted = false;
    std::optional<uint32_t> length;  // L, once written or read
    int64_t offset = -1;             // in the box file; -1 until written

    static std::shared_ptr<Frame> make(TarnKey key, TarnValue value) {
        return std::make_shared<Frame>(Frame{std::move(key), std::move(value), false, std::nullopt, -1});
    }
    static std::shared_ptr<Frame> deletion(TarnKey key) {
        return std::make_shared<Frame>(Frame{std::move(key), {}, true, std::nullopt, -1});
    }
    // "Frame(key: k, value: v, length: L, offset: O)" or "Frame.deleted(key: k, length: L)".
    QString toString() const;
};

using FramePtr = std::shared_ptr<Frame>;

}  // namespace brevlin::tarn
