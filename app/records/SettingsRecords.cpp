/*
 * Converts the preference records to JSON and back, with the structs' own defaults standing in for
 * settings that cannot be read.
 */
#include "app/records/SettingsRecords.h"

namespace brevlin {

Json PlayerSettings::toJson() const {
    return Json{{"subtitleScale", subtitleScale},
                {"lightMode", lightMode},
                {"autoPlayNext", autoPlayNext},
                {"subtitleBackground", subtitleBackground},
                {"aspect", toStd(aspect)}};
}

PlayerSettings PlayerSettings::fromJson(const Json &json) {
    PlayerSettings s;
    // Any JSON number is accepted, so a stored 2 reads as 2.0; a text leaves the default 1.0.
    if (json.is_object())
        if (auto it = json.find("subtitleScale"); it != json.end() && it->is_number()) s.subtitleScale = it->get<double>();
    // Passing the member as the fallback keeps the defaults in one place, the struct's
    // declaration.
    s.lightMode = jsonBool(json, "lightMode", s.lightMode);
    s.autoPlayNext = jsonBool(json, "autoPlayNext", s.autoPlayNext);
    s.subtitleBackground = jsonBool(json, "subtitleBackground", s.subtitleBackground);
    s.aspect = jsonString(json, "aspect", s.aspect);
    return s;
}

Json ThemePrefs::toJson() const { return Json{{"variantId", variantId ? Json(toStd(*variantId)) : Json(nullptr)}}; }

ThemePrefs ThemePrefs::fromJson(const Json &json) { return ThemePrefs{jsonOptString(json, "variantId")}; }

}  // namespace brevlin
