/*
 * Converts playlist entries between PlaybackItem and the map form used in route arguments. Reading
 * takes a ready item as it is and otherwise looks up each key, so missing text becomes an empty
 * string and a missing number stays absent. Writing keeps that difference, which lets a map made
 * here read back as an equal item.
 */
#include "app/player/page/PlaybackItem.h"

namespace brevlin {

namespace {
std::optional<int> optionalInt(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    bool ok = false;
    const int n = v.toInt(&ok);
    // The null check is separate because a null int variant still converts to 0 with ok set; text
    // such as "12" reads as 12, "abc" as absent.
    if (!v.isValid() || v.isNull() || !ok) return std::nullopt;
    return n;
}
}  // namespace

PlaybackItem PlaybackItem::fromVariant(const QVariant &value) {
    if (value.canConvert<PlaybackItem>() && value.metaType() == QMetaType::fromType<PlaybackItem>())
        return value.value<PlaybackItem>();
    const QVariantMap m = value.toMap();
    PlaybackItem item;
    item.id = m.value(QStringLiteral("id")).toString();
    item.title = m.value(QStringLiteral("title")).toString();
    item.containerExtension = m.value(QStringLiteral("containerExtension")).toString();
    item.durationSecs = optionalInt(m, "durationSecs");
    item.season = optionalInt(m, "season");
    item.episode = optionalInt(m, "episode");
    item.year = optionalInt(m, "year");
    item.subtitle = m.value(QStringLiteral("subtitle")).toString();
    item.image = m.value(QStringLiteral("image")).toString();
    item.channelKey = m.value(QStringLiteral("channelKey")).toString();
    return item;
}

QVariantMap PlaybackItem::toVariantMap() const {
    QVariantMap m{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("containerExtension"), containerExtension},
                  {QStringLiteral("subtitle"), subtitle},
                  {QStringLiteral("image"), image},
                  {QStringLiteral("channelKey"), channelKey}};
    // Absent numbers leave their key out; writing 0 instead would read back as a real value.
    if (durationSecs) m.insert(QStringLiteral("durationSecs"), *durationSecs);
    if (season) m.insert(QStringLiteral("season"), *season);
    if (episode) m.insert(QStringLiteral("episode"), *episode);
    if (year) m.insert(QStringLiteral("year"), *year);
    return m;
}

std::vector<PlaybackItem> playbackItemsFrom(const QVariantList &items) {
    std::vector<PlaybackItem> out;
    out.reserve(size_t(items.size()));
    for (const QVariant &v : items) out.push_back(PlaybackItem::fromVariant(v));
    return out;
}

}  // namespace brevlin
