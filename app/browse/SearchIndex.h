#pragma once
// The search screen's index of a whole catalogue: movies, series and channels, each with the
// folded titles of its visible items in catalogue order, built once per search screen. An item
// is left out exactly when browsing leaves it out of "all": any of its category ids hidden
// (for channels every id of the channel is checked). Later visibility changes do not touch an
// index already built.
//
// Threads: any (pure); the index is immutable.

#include "app/browse/SearchMatching.h"
#include "app/records/ContentRecords.h"

#include <QSet>
#include <memory>

namespace brevlin {

struct SearchIndexPart {
    std::vector<int> positions;  // catalogue positions of the entries
    FoldedTitles titles;         // entry i is positions[i]
};

struct SearchIndex {
    std::shared_ptr<const CatalogSnapshot> snapshot;
    SearchIndexPart movies, series, channels;
};

// Catalogue positions, grouped by match class.
struct SearchResults {
    std::vector<int> movies, series, channels;
    bool operator==(const SearchResults &) const = default;
};

// `hiddenCategoryKeys` holds "<stream type>:<category id>" of the hidden categories.
SearchIndex buildSearchIndex(std::shared_ptr<const CatalogSnapshot> snapshot, const QSet<QString> &hiddenCategoryKeys);
// Blank queries give empty results.
SearchResults searchIndex(const SearchIndex &index, QStringView query);

}  // namespace brevlin
