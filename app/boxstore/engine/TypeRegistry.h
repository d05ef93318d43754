#pragma once
// Type adapters: codecs for the type ids above 12. The built-in ones are registered when a
// registry is made, in the order 18 (UTC date-time), 16 (plain date-time), 17 (big integer).

#include "app/boxstore/engine/TarnValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin::tarn {

class FrameWriter;
class FrameReader;

class TypeAdapter {
public:
    virtual ~TypeAdapter() = default;
    virtual TarnValueKind kind() const = 0;
    // Whether a value of `kind` is a kind of this adapter's value (a plain date-time is a date-time).
    virtual bool serves(TarnValueKind kind) const { return kind == this->kind(); }
    virtual void write(FrameWriter &writer, const TarnValue &value) const = 0;
    // May run on several threads at once: a large encrypted box is checked so when it opens.
    virtual TarnValue read(FrameReader &reader) const = 0;
};

struct AdapterEntry {
    uint8_t typeId;
    std::shared_ptr<const TypeAdapter> adapter;
};

class TypeRegistry {
public:
    // With the built-in adapters; `builtIns` false gives an empty registry (tests).
    explicit TypeRegistry(bool builtIns = true);
    // Replaces an adapter of the same id in place, else appends.
    void registerAdapter(uint8_t typeId, std::shared_ptr<const TypeAdapter> adapter);
    // The first adapter of exactly the value's kind, else the first that serves it.
    const AdapterEntry *findAdapterForValue(const TarnValue &value) const;
    const AdapterEntry *findAdapterForId(uint8_t typeId) const;

private:
    std::vector<AdapterEntry> m_adapters;  // registration order
};

}  // namespace brevlin::tarn
