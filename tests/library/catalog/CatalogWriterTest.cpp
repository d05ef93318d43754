/*
 * Checks how lists handed to CatalogWriter reach the boxes of CatalogCache: as differences against
 * stored signatures, with the order of a list kept apart from its items. Each test writes for one
 * account, waits for the job and then looks at the reports, the cached lists, the raw stored
 * entries or the sizes of the box files. An absent list is left as it is and an empty one is
 * cleared, jobs for one account apply in the order they were started, and a list that fails does
 * not stop the others.
 */
#include "app/core/Json.h"
#include "app/records/CachedRecords.h"
#include "tests/library/catalog/CatalogFixture.h"

namespace brevlin {
namespace {

using test::runTask;

class CatalogWriterTest : public test::CatalogFixture {
protected:
    // Waits for the job to end, so the cache can be read as soon as this returns.
    QList<ListWriteReport> write(CatalogLists lists) { return runTask(writer.runCacheWriteInBackground(kAccount, std::move(lists)).get()); }
    static Movie movie(const QString &id, const QString &name = "M") { return Movie{.streamId = id, .name = name}; }
    QStringList movieNames() {
        QStringList names;
        for (const auto &m : runTask(cache->cachedMovies(kAccount))) names.append(m.streamId + ":" + m.name.toString());
        return names;
    }
    // Reads the stored text itself and not the decoded series, so that fields such as cachedAt can
    // be checked.
    std::optional<Json> storedSeries(const QString &id) {
        auto text = runTask(cache->series().readStoreEntry(kAccount, id));
        return text ? parseJson(text->toUtf8()) : std::nullopt;
    }
};

TEST_F(CatalogWriterTest, WritesByDifference) {
    auto first = write({.movies = QList<Movie>{movie("1"), movie("2"), movie("3")}});
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], (ListWriteReport{"movies", 3, 0}));

    // The file sizes show whether a box was written at all, which the reports cannot tell for the
    // signatures and the order. File names are in lower case, hence the toLower.
    const auto sizeOf = [&](const QString &name) { return QFileInfo(QDir(folder.path()).filePath(name.toLower() + ".tarn")).size(); };
    const qint64 items = sizeOf("cachedmovie_" + kAccount), signatures = sizeOf("listsignature_" + kAccount + "_movie");
    const qint64 orders = sizeOf("catalogorder_" + kAccount);
    EXPECT_EQ(write({.movies = QList<Movie>{movie("1"), movie("2"), movie("3")}})[0], (ListWriteReport{"movies", 0, 0}));
    EXPECT_EQ(sizeOf("catalogorder_" + kAccount), orders) << "an unchanged list writes nothing";
    EXPECT_EQ(write({.movies = QList<Movie>{movie("3"), movie("2"), movie("1")}})[0], (ListWriteReport{"movies", 0, 0}));
    EXPECT_EQ(sizeOf("cachedmovie_" + kAccount), items) << "the same items in another order write no item";
    EXPECT_EQ(sizeOf("listsignature_" + kAccount + "_movie"), signatures);
    EXPECT_GT(sizeOf("catalogorder_" + kAccount), orders) << "but their order";

    // Film 2 is renamed and 4 is new, so two are written; 3 is removed.
    EXPECT_EQ(write({.movies = QList<Movie>{movie("1"), movie("2", "Renamed"), movie("4")}})[0], (ListWriteReport{"movies", 2, 1}));
    EXPECT_EQ(movieNames(), (QStringList{"1:M", "2:Renamed", "4:M"}));
    EXPECT_EQ(runTask(cache->signatures().storeKeys(kAccount + "_movie")), (QStringList{"1", "2", "4"}));
}

TEST_F(CatalogWriterTest, AnAbsentListKeepsItsCacheAndAnEmptyOneClearsIt) {
    write({.liveStreams = QList<LiveStream>{LiveStream{.name = "One"}}, .movies = QList<Movie>{movie("1")},
           .series = QList<Series>{Series{.seriesId = "7"}}});
    // The series are absent here and the channels are present but empty, so there are two reports,
    // and only the channels lose their cache.
    auto reports = write({.liveStreams = QList<LiveStream>{}, .movies = QList<Movie>{movie("1")}});
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(runTask(cache->cachedSeries(kAccount)).size(), 1) << "the failed series fetch keeps its cache";
    EXPECT_TRUE(runTask(cache->cachedLiveStreams(kAccount)).isEmpty());
    // The signatures must go with the items. One left behind would make the same channel look
    // unchanged when it came back, and it would not be written again.
    EXPECT_TRUE(runTask(cache->signatures().storeKeys(kAccount + "_live")).isEmpty());
}

TEST_F(CatalogWriterTest, ChangedSeriesKeepTheirEpisodesUnlessTheAddedTimeMoved) {
    const DateTime added = DateTime::fromMicros(1'600'000'000'000'000LL);
    Series kept{.seriesId = "1", .name = "A", .added = added};
    Series moved{.seriesId = "2", .name = "B", .added = added};
    write({.series = QList<Series>{kept, moved}});
    // The details stored episodes in both entries.
    SeasonEpisodes episodes{{1, {Episode{.id = "e1", .seasonNumber = 1}}}};
    KeyedTexts withEpisodes;
    for (const Series &s : {kept, moved})
        withEpisodes.emplace_back(s.seriesId, toJsonBytes(toJson(CachedSeries{s.withSeasonEpisodes(episodes), kAccount, added})));
    runTask(cache->series().putStoreEntries(kAccount, std::move(withEpisodes)));

    clock->advance(std::chrono::hours(1));
    // Both series change, but in different ways. With the same added time the new name is patched
    // into the stored entry and the episodes stay; an added time moved by 1000 microseconds, one
    // millisecond, replaces the entry and drops them.
    kept.name = "A2";
    moved.added = added.addMicros(1000);
    EXPECT_EQ(write({.series = QList<Series>{kept, moved}})[0].written, 2);
    auto a = storedSeries("1"), b = storedSeries("2");
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["series"]["name"], "A2");
    EXPECT_EQ((*a)["series"]["seasonEpisodes"].size(), 1u);
    EXPECT_EQ((*a)["cachedAt"], added.millisSinceEpoch()) << "a patched series keeps its cachedAt";
    EXPECT_TRUE((*b)["series"]["seasonEpisodes"].empty());

    runTask(cache->series().putStoreEntries(kAccount, {{"1", "not json"}}));
    // The broken text was put in past the signatures, so the writer needs a real change, here the
    // name, to write this entry again.
    kept.name = "A3";
    write({.series = QList<Series>{kept, moved}});
    a = storedSeries("1");
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["series"]["name"], "A3") << "an unreadable stored entry is overwritten by the fresh one";
}

TEST_F(CatalogWriterTest, OverlappingSyncsOfOneAccountApplyInTheirOrder) {
    // The older sync is slow (its diff goes to a worker); the newer one is small and would
    // otherwise finish first and then be overwritten and deleted.
    QList<Movie> stale;
    for (int i = 0; i < 3000; ++i) stale.append(movie(QString::number(i), "old"));
    auto older = writer.runCacheWriteInBackground(kAccount, {.movies = stale});
    auto newer = writer.runCacheWriteInBackground(kAccount, {.movies = QList<Movie>{movie("1", "new")}});
    // Only the newer job is waited for. That the older one is done by then shows that the newer
    // one ran after it.
    runTask(newer.get());
    EXPECT_TRUE(older.isDone());
    EXPECT_EQ(movieNames(), (QStringList{"1:new"}));
    EXPECT_EQ(runTask(cache->signatures().storeKeys(kAccount + "_movie")), (QStringList{"1"}));
}

TEST_F(CatalogWriterTest, AFailedListWriteIsLoggedAndTheOthersAreWritten) {
    // A box opened for another value type cannot be reused by the store.
    runTask(service->initializeOnce());
    // Opens the box through the registry that the service shares, so the cache later meets it with
    // the wrong value type and the series write fails.
    runTask(registry->openBox("cachedseries_" + kAccount, tarn::BoxValueType::integer));
    auto reports = write({.movies = QList<Movie>{movie("1")}, .series = QList<Series>{Series{.seriesId = "1"}}});
    // The failed list still gets its report, marked as failed, so a caller can tell which list was
    // not written.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_FALSE(reports[0].failed);
    EXPECT_TRUE(reports[1].failed);
    EXPECT_EQ(logged("[@CatalogCache] ❌ Error syncing series: "), 1);
    EXPECT_EQ(runTask(cache->cachedMovies(kAccount)).size(), 1);
}

}  // namespace
}  // namespace brevlin
