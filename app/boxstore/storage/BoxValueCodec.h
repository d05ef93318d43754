#pragma once
// How typed stores keep values in boxes. Integers, floating-point numbers, booleans and texts
// are stored as the engine's values of those kinds. Any other type is stored as the JSON text of
// its map form (T::toJson()) and read back by decoding the text and building T through the
// JSON-map factory registered for T in the ServiceLocator (registerJsonFactory), so every stored
// record type is built in one known place.
//
// Reading throws when the stored value is of the wrong kind, the text is not JSON, or the
// factory refuses the map (the caller turns that into its own failure).

#include "app/boxstore/engine/TarnValue.h"
#include "app/core/Json.h"
#include "app/core/ServiceLocator.h"

#include <any>
#include <concepts>
#include <stdexcept>

namespace brevlin {

class StoredValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registers the JSON-map factory of T: `build` gets the decoded map and returns the record or
// throws. Lookups pass the map as a Json in the first parameter.
template <typename T, typename Build>
void registerJsonFactory(ServiceLocator &locator, Build build) {
    locator.registerParamFactory<T>([build](const std::any &map, const std::any &) {
        const Json *json = std::any_cast<Json>(&map);
        if (!json) throw StoredValueError("A JSON map factory needs a JSON map");
        return std::make_shared<T>(build(*json));
    });
}

template <typename T>
concept PlainStoredValue = std::same_as<T, int64_t> || std::same_as<T, double> || std::same_as<T, bool> ||
                           std::same_as<T, QString>;

template <typename T>
struct BoxValueCodec {
    static tarn::TarnValue encode(const T &value) {
        if constexpr (PlainStoredValue<T>)
            return tarn::TarnValue(value);
        else
            return tarn::TarnValue::fromUtf8(toJsonBytes(value.toJson()));
    }

    static T decode(const tarn::TarnValue &stored, ServiceLocator &locator) {
        if constexpr (std::same_as<T, int64_t>)
            return stored.toInt();
        else if constexpr (std::same_as<T, double>)
            return stored.toDouble();
        else if constexpr (std::same_as<T, bool>)
            return stored.toBool();
        else if constexpr (std::same_as<T, QString>)
            return stored.toText();
        else {
            if (stored.kind() != tarn::TarnValueKind::text)
                throw StoredValueError("A stored record is not a JSON text");
            auto json = parseJson(stored.textUtf8());
            if (!json) throw StoredValueError("A stored record is not valid JSON");
            return *locator.resolve<T>(std::any(std::move(*json)));
        }
    }
};

}  // namespace brevlin
