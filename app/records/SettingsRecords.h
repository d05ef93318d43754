#pragma once
// The settings records kept in preference stores.
//
// PlayerSettings, box "PlayerSettings", default key. JSON: {"subtitleScale": number,
// "lightMode": bool, "autoPlayNext": bool, "subtitleBackground": bool, "aspect": text}; a missing
// or mistyped key reads as its default (1.0, false, true, false, "contain").
//
// ThemePrefs, box "ThemePrefs", default key. JSON: {"variantId": text}; none when missing.

#include "app/core/Json.h"

#include <QString>
#include <optional>

namespace brevlin {

struct PlayerSettings {
    static inline const QString kBoxName = QStringLiteral("PlayerSettings");

    double subtitleScale = 1.0;
    bool lightMode = false;
    bool autoPlayNext = true;
    bool subtitleBackground = false;
    QString aspect = QStringLiteral("contain");

    Json toJson() const;
    static PlayerSettings fromJson(const Json &json);
    bool operator==(const PlayerSettings &) const = default;
};

struct ThemePrefs {
    static inline const QString kBoxName = QStringLiteral("ThemePrefs");

    std::optional<QString> variantId;

    Json toJson() const;
    static ThemePrefs fromJson(const Json &json);
    bool operator==(const ThemePrefs &) const = default;
};

}  // namespace brevlin
