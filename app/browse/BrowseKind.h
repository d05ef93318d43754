#pragma once
// One content kind as the browse controller sees it: accessors over the kind's list of a
// catalogue snapshot, by position, and the orders the kind offers. The three kinds (channels,
// movies, series) differ only here.
//
// A KindList holds its list (shared, not copied) and answers for positions 0..count-1; its
// identity is the list object, so an unchanged list after a reload is recognised and costs
// nothing.

#include "app/browse/BrowseEnums.h"
#include "app/records/CollectionRecords.h"
#include "app/records/ContentRecords.h"
#include "app/records/ContentTypes.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace brevlin {

struct KindList {
    const void *identity = nullptr;
    int count = 0;
    std::function<QString(int)> keyOf;
    // Any of the item's category ids is in the set (the hidden test of browse and search).
    std::function<bool(int, const QSet<QString> &)> anyCategoryIn;
    std::function<bool(int, const QString &)> inCategory;
    std::function<QString(int)> nameOf;
    std::function<QString(int)> plainNameOf;  // the record's own name (a channel's, not its display name)
    std::function<std::optional<double>(int)> ratingOf;         // none: no rating
    std::function<std::optional<int64_t>(int)> addedAtOf;       // none: no added time
    std::function<bool(int, const ContinueWatchingEntry &)> includeFinished;
    std::function<QString(int)> imageOf;
    std::function<QVariant(int)> itemOf;  // the record, for the detail route
    // Channels only (none for posters): the programme-guide id and the catalogue's current title.
    std::function<QString(int)> guideIdOf;
    std::function<QString(int)> nowTitleOf;
};

struct BrowseKind {
    StreamType streamType = StreamType::movie;
    std::vector<ContentSortOrder> allowedSorts{ContentSortOrder::panel};
    std::function<KindList(const CatalogSnapshot &)> itemsOf;
    std::function<const QList<MediaCategory> &(const CatalogSnapshot &)> categoriesOf;
};

BrowseKind liveBrowseKind();
BrowseKind movieBrowseKind();
BrowseKind seriesBrowseKind();

// A channel's category ids: categoryIds when not empty, else its one categoryId.
QList<Text> channelCategoryIds(const LiveStream &channel);
// Hidden in browse and search alike: any of its category ids is hidden.
bool isHiddenByCategory(const QList<Text> &categoryIds, const QSet<QString> &hiddenIds);
// The series' episodes in season and episode order hold `episodeId` followed by another one, or the
// episodes are not known yet.
bool hasEpisodeAfter(const Series &series, const QString &episodeId);

}  // namespace brevlin

Q_DECLARE_METATYPE(brevlin::Movie)
Q_DECLARE_METATYPE(brevlin::Series)
Q_DECLARE_METATYPE(brevlin::LiveStream)
