/*
 * Checks the catalogue cache and its writer on real box files: what a read gives back and in which
 * order, what clearing and the sweep of old boxes remove, and what happens without a key. Entries
 * go in as raw texts through putTexts or as lists through the writer, and come back through the
 * cache's typed reads, with skipped ones counted in the log. A Program stands for one run of the
 * application over a folder. The first has to be destroyed before the next one opens the same
 * folder, because it holds locks on its boxes. The thread pools belong to the whole process, so
 * the test that resizes them puts the old sizes back.
 */
#include "app/core/Background.h"
#include "app/library/catalog/CatalogOrder.h"
#include "app/records/CachedRecords.h"
#include "tests/library/catalog/CatalogFixture.h"

#include <QThreadPool>

namespace brevlin {
namespace {

using test::runTask;

class CatalogCacheTest : public test::CatalogFixture {
protected:
    // Writes straight to the store and past the writer, so a test can plant texts that no record
    // would encode to and choose for itself whether an order is stored.
    void putTexts(CatalogStore &store, const QString &scope, KeyedTexts entries) {
        runTask(store.putStoreEntries(scope, std::move(entries)));
    }
    // Gives the stored form, a CachedMovie around the movie, so a typed read decodes it like an
    // entry from the writer.
    static QByteArray movieText(const QString &id) {
        return toJsonBytes(toJson(CachedMovie{Movie{.streamId = id, .name = "M" + id}, kAccount, {}}));
    }
};


TEST_F(CatalogCacheTest, ReadsSkipUnreadableEntriesAndKeepBoxOrder) {
    putTexts(cache->movies(), kAccount,
             {{"9", movieText("9")}, {"100", movieText("100")}, {"10", movieText("10")}, {"bad", "{not json"}});
    auto movies = runTask(cache->cachedMovies(kAccount));
    QStringList ids;
    for (const auto &m : movies) ids.append(m.streamId);
    // Without a stored order the box's key order decides, and keys compare as text. 10 is the
    // beginning of 100 and both come before 9, although they were written as 9, 100, 10.
    EXPECT_EQ(ids, (QStringList{"10", "100", "9"}));
    EXPECT_EQ(logged("[error] [@CatalogCache] Skipped 1 unreadable cached movies of 4"), 1);

    // Drops the line about the skipped movie, so the check for silence below sees just the reads
    // of the other account.
    lines.clear();
    EXPECT_TRUE(runTask(cache->cachedSeries(kOther)).isEmpty());
    EXPECT_TRUE(runTask(cache->cachedCategories(kOther, CategoryType::live)).isEmpty());
    EXPECT_TRUE(lines.empty()) << "a never-synced account reads empty and quietly";
}

TEST_F(CatalogCacheTest, LargeListsDecodeOnAWorkerWithTheSameResult) {
    KeyedTexts entries;
    // Entry 7 is valid JSON but not an object, so it fails when it is turned into a record and not
    // when it is parsed. That leaves 1599 of 1600.
    for (int i = 0; i < 1600; ++i) entries.emplace_back(QString::number(i), i == 7 ? QByteArray("[]") : movieText(QString::number(i)));
    putTexts(cache->movies(), kAccount, std::move(entries));
    EXPECT_EQ(runTask(cache->cachedMovies(kAccount)).size(), 1599);
    EXPECT_EQ(logged("Skipped 1 unreadable cached movies of 1600"), 1);
}

// Lists decode and diff in pieces from inside a pool task; pieces queued to that same pool would
// wait for good once every pool thread is such a task (two lists at once on two cores).
TEST_F(CatalogCacheTest, LargeListsWrittenAndReadAtOnceFinishOnAFewPoolThreads) {
    // The reads open and decode on the background pool, the writes on Qt's own.
    QThreadPool *pool = QThreadPool::globalInstance(), *background = backgroundPool();
    // Both sizes are kept before the loop changes them, because later tests in the same process
    // use the same pools.
    const int before = pool->maxThreadCount(), backgroundBefore = background->maxThreadCount();
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        pool->setMaxThreadCount(threads);
        background->setMaxThreadCount(threads);
        QList<Movie> movies;
        QList<Series> series;
        QList<LiveStream> live;
        for (int i = 0; i < 6000; ++i) {
            // The two rounds use separate ids, 100000 to 105999 and 200000 to 205999. The second
            // round therefore writes 6000 new entries instead of finding an unchanged list, and
            // the reads show that the 6000 old ones are gone.
            const QString id = QString::number(i + threads * 100000);
            movies.append(Movie{.streamId = id, .name = "M" + id});
            series.append(Series{.seriesId = id, .name = "S" + id});
            live.append(LiveStream{.name = "L" + id, .streamId = id});
        }
        // A deadlock never ends; a loaded machine with one pool thread only takes long.
        constexpr auto kGenerous = std::chrono::seconds(120);
        // All three writes are handed over together so that they compete for the one or two pool
        // threads. One after another they could finish even where waiting on the same pool would
        // block them.
        const auto written = runTask(whenAll(writer.writeMovies(kAccount, movies), writer.writeSeries(kAccount, series),
                                             writer.writeLiveStreams(kAccount, live)),
                                     kGenerous);
        EXPECT_EQ(std::get<0>(written).written, 6000);
        EXPECT_EQ(std::get<2>(written).written, 6000);
        const auto read = runTask(
            whenAll(cache->cachedMovies(kAccount), cache->cachedSeries(kAccount), cache->cachedLiveStreams(kAccount)), kGenerous);
        EXPECT_EQ(std::get<0>(read).size(), 6000);
        EXPECT_EQ(std::get<1>(read).size(), 6000);
        EXPECT_EQ(std::get<2>(read).size(), 6000);
    }
    pool->setMaxThreadCount(before);
    background->setMaxThreadCount(backgroundBefore);
}

// At the next start the records are decoded from the boxes' own memory and share it; they must
// stay whole after the boxes are cleared and closed, also one kept alone from a dropped list (a
// favourite), and entries written since the boxes opened (held apart from that memory) read the
// same way.
TEST_F(CatalogCacheTest, RecordsReadAtTheNextStartOutliveTheirBoxes) {
    auto movie = [](int i, const QString &suffix = {}) {
        const QString id = QString::number(i);
        // The quotes are escaped in the stored JSON, so this description cannot be a plain slice
        // of the box's memory, unlike the title or the address.
        return Movie{.streamId = id, .name = "A movie with a long title " + id + suffix,
                     .added = DateTime::fromMicros(1'600'000'000'000'000 + i * 1000, false), .description = "a plot with \"quotes\" number " + id, .icon = "http://127.0.0.1/posters/" + id + ".jpg"};
    };
    // Fills a nested programme, a list of programmes and a list of category ids, so that texts at
    // different depths are compared after the boxes are closed. Most carry the channel's number,
    // which also shows a text that ended up in the wrong record.
    auto channel = [](int i) {
        const QString id = QString::number(i);
        const TvProgrammeInfo now{.title = "The programme on channel " + id, .startTime = DateTime::fromMicros(1'700'000'000'000'000, false)};
        return LiveStream{.name = "A channel with a long name " + id, .streamId = id, .currentProgramme = now,
                          .todayProgrammes = QList<TvProgrammeInfo>{now}, .categoryIds = {"a long category id " + id}};
    };
    QList<Movie> written;
    QList<LiveStream> channels;
    for (int i = 0; i < 2000; ++i) {
        written.append(movie(i));
        channels.append(channel(i));
    }
    {
        CatalogFixture::Program first(folder.path(), storage, clock);
        runTask(first.writer.writeMovies(kAccount, written));
        runTask(first.writer.writeLiveStreams(kAccount, channels));
    }  // its boxes (and their locks) go with it

    auto nextStart = std::make_unique<CatalogFixture::Program>(folder.path(), storage, clock);
    // Movie 5 is the one difference from what is stored, so the next read mixes an entry written
    // in this run with 1999 from the box as it was opened.
    written[5] = movie(5, " (new cut)");
    runTask(nextStart->writer.writeMovies(kAccount, written));
    QList<Movie> read = runTask(nextStart->cache->cachedMovies(kAccount));
    QList<LiveStream> readChannels = runTask(nextStart->cache->cachedLiveStreams(kAccount));
    runTask(nextStart->cache->clearAccount(kAccount));
    nextStart.reset();  // every box closed, its memory given up

    ASSERT_EQ(read.size(), written.size());
    // Sorts by number to match the order of written and keep the list's own order out of the
    // comparison. Sorting the ids as text would put 10 before 2.
    std::sort(read.begin(), read.end(), [](const Movie &a, const Movie &b) { return a.streamId.toString().toInt() < b.streamId.toString().toInt(); });
    EXPECT_EQ(read, written);
    // A channel's stream id is optional, unlike a movie's. Dereferencing it holds here because
    // channel() sets one for each entry.
    std::sort(readChannels.begin(), readChannels.end(), [](const LiveStream &a, const LiveStream &b) {
        return a.streamId->toString().toInt() < b.streamId->toString().toInt();
    });
    EXPECT_EQ(readChannels, channels);

    const Movie favourite = read[7];
    const LiveStream favouriteChannel = readChannels[7];
    read = {};
    readChannels = {};
    EXPECT_EQ(favourite, written[7]);
    EXPECT_EQ(favouriteChannel, channels[7]);
}

// A box opened by the read itself is decoded while it opens, in file order, and its items put in
// the list's stored order (key order without one) afterwards: a next start reads what the open
// box read, with keys written out of order, entries replaced and deleted since, and an unreadable
// one, on one thread (a small box) and on the opening's threads (one past a megabyte).
TEST_F(CatalogCacheTest, ANextStartReadsWhatTheOpenBoxRead) {
    for (const auto &[n, ordered] : {std::pair{300, false}, {3000, false}, {300, true}, {3000, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 entries%2").arg(n).arg(ordered ? ", ordered" : "").toStdString());
        // A folder for each combination, so that entries or a stored order from the one before
        // cannot reach the next.
        QTemporaryDir own;
        auto movie = [](int i, const QString &cut) {
            const QString id = QString::number(i);
            // The 400-character description sets the box's size. The descriptions alone come to
            // about 120 KB for 300 entries and 1.2 MB for 3000, one on each side of the megabyte
            // where opening starts to use several threads.
            return toJsonBytes(toJson(CachedMovie{
                Movie{.streamId = id, .name = "A movie " + id + cut, .description = QString(400, QChar('a' + i % 26)) + id},
                kAccount, {}}));
        };
        QList<Movie> before;
        {
            CatalogFixture::Program first(own.path(), storage, clock);
            KeyedTexts entries;
            // 7 shares no factor with 300 or 3000, so i * 7 % n gives each key from 0 to n - 1
            // exactly once, out of order. For 300 the first keys written are 293, 286 and 279.
            for (int i = n - 1; i >= 0; --i) entries.emplace_back(QString::number(i * 7 % n), movie(i * 7 % n, {}));
            entries.emplace_back("bad", "{not json");
            putTexts(first.cache->movies(), kAccount, std::move(entries));
            KeyedTexts replaced;
            // Replaces the keys 0, 10, 20 and so on. The three deleted below end in 3, so no entry
            // is both replaced and deleted.
            for (int i = 0; i < n; i += 10) replaced.emplace_back(QString::number(i), movie(i, " (new cut)"));
            putTexts(first.cache->movies(), kAccount, std::move(replaced));
            runTask(first.cache->movies().deleteStoreEntries(kAccount, {"3", "13", "23"}));
            // The order of the entries as they were written; the unreadable one is named too.
            std::vector<std::string> keys;
            // The order still names the three deleted keys and the unreadable one, so a read has
            // to pass over names that have no record to show.
            for (int i = n - 1; i >= 0; --i) keys.push_back(std::to_string(i * 7 % n));
            keys.push_back("bad");
            if (ordered) runTask(first.cache->writeOrder(kAccount, "movie", encodeOrder({keys.begin(), keys.end()})));
            before = runTask(first.cache->cachedMovies(kAccount));
        }
        // n + 1 entries were written, three were deleted and one cannot be read, which leaves n -
        // 3, or 297 for 300.
        ASSERT_EQ(before.size(), n - 3);
        if (ordered) {
            // The stored order wins over key order: for 300 entries the list starts with 293 and
            // 286, neither of them deleted. Without it the list starts with 0, the lowest key as
            // text.
            EXPECT_EQ(before[0].streamId, QString::number((n - 1) * 7 % n));
            EXPECT_EQ(before[1].streamId, QString::number((n - 2) * 7 % n));
        } else {
            EXPECT_EQ(before[0].streamId, QStringLiteral("0"));
        }
        // The first program logged its own skipped entry, so the lines are dropped to count the
        // next start's read alone.
        lines.clear();
        CatalogFixture::Program next(own.path(), storage, clock);
        EXPECT_EQ(runTask(next.cache->cachedMovies(kAccount)), before);
        // The total counts the entries in the box, readable or not: n + 1 written less 3 deleted
        // is n - 2, or 298 for 300.
        EXPECT_EQ(logged(QStringLiteral("Skipped 1 unreadable cached movies of %1").arg(n - 2)), 1);
    }
}

TEST_F(CatalogCacheTest, BoxNamesOfOlderVersions) {
    const QString hex = kAccount;
    struct Case {
        QString name;
        bool legacy, catalogue;
    };
    // Each name that is legacy here is a catalogue name too, but not the other way round. An
    // ending such as abc, unlike the account id in kAccount, makes a cachedmovie box legacy, while
    // listsignature_abc stays a plain catalogue box. A bare name counts for cachedepgdata but not
    // for cachedmovie.
    const std::vector<Case> cases = {
        {"cachedmovie_" + hex + "_movie", false, true},
        {"cachedmediacategory_" + hex + "_live", false, true},
        {"cachedepgdata_h-" + hex, false, true},
        {"cachedmovie_abc", true, true},
        {"cachedepgdata", true, true},
        {"listsignature_abc", false, true},
        {"listsignature_" + hex + "_cat_movie", false, true},
        {"catalogorder_" + hex, false, true},
        {"cachedaccount_abc", false, false},
        {"cachedmovie", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CatalogCache::isLegacyCatalogueBoxName(c.name), c.legacy) << c.name.toStdString();
        EXPECT_EQ(CatalogCache::isCatalogueBoxName(c.name), c.catalogue) << c.name.toStdString();
    }
}

TEST_F(CatalogCacheTest, TheFirstOperationSweepsOldBoxesOnce) {
    for (const QString &name : QStringList{"cachedmovie_abc", "cachedepgdata", "listsignature_abc", "cachedmovie_" + kAccount}) {
        auto box = runTask(service->openProtectedBox(name));
        runTask(box->put("k", "v"));
        // Closed so that the test no longer holds the box's lock when the sweep deletes the file
        // or the cache opens it.
        runTask(box->close());
    }
    runTask(cache->cachedMovies(kAccount));
    // cachedmovie_abc and cachedepgdata are swept, the other two planted boxes stay. The
    // catalogorder box was not planted: reading the movies created it.
    EXPECT_EQ(boxFiles(), (QStringList{"cachedmovie_" + kAccount + ".tarn", "catalogorder_" + kAccount + ".tarn", "listsignature_abc.tarn"}));

    // Planted after the first operation under an old kind of name, so a sweep on the next read
    // would remove it.
    auto box = runTask(service->openProtectedBox("cachedseries_old"));
    runTask(box->close());
    runTask(cache->cachedSeries(kAccount));
    EXPECT_TRUE(boxFiles().contains("cachedseries_old.tarn")) << "the sweep runs once per run";
}

TEST_F(CatalogCacheTest, TheSweepRunsAgainWhileTheBoxFolderIsUnknown) {
    std::optional<QString> home;
    // The callback captures home by reference and reads it at each call, so the service learns the
    // folder once home is set below.
    auto lateService = std::make_shared<BoxStorageService>(storage, registry, std::make_shared<AppLogger>(),
                                                           [&home] { return home; });
    CatalogCache late(lateService, std::make_shared<AppLogger>(), clock);
    // With the folder unknown there is nothing to search, and this call must not use up the one
    // sweep of the run, or the file made below would stay.
    runTask(late.cleanupOnce());
    QFile old(QDir(folder.path()).filePath("cachedmovie_abc.tarn"));
    // An empty file is enough, because the sweep goes by the name and does not need a box it can
    // open.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    home = folder.path();
    runTask(late.cleanupOnce());
    EXPECT_FALSE(old.exists());
}

TEST_F(CatalogCacheTest, ClearAccountEmptiesOnlyThatAccount) {
    // Both accounts get the same ids and names, so a clear that went by entry instead of by
    // account would show in the other account's counts.
    for (const QString &account : {kAccount, kOther}) {
        runTask(writer.runCacheWriteInBackground(
                          account, {.liveCategories = QList<MediaCategory>{{"1", "News"}},
                                    .liveStreams = QList<LiveStream>{LiveStream{.name = "One"}},
                                    .movies = QList<Movie>{Movie{.streamId = "5"}}})
                    .get());
    }
    runTask(cache->clearAccount(kAccount));
    EXPECT_TRUE(runTask(cache->cachedMovies(kAccount)).isEmpty());
    EXPECT_TRUE(runTask(cache->cachedLiveStreams(kAccount)).isEmpty());
    EXPECT_TRUE(runTask(cache->cachedCategories(kAccount, CategoryType::live)).isEmpty());
    // Signatures are kept under the account plus the kind of list, so clearing has to reach them
    // as well as the lists' own boxes.
    EXPECT_TRUE(runTask(cache->signatures().readAllStoreEntries(kAccount + "_movie")).isEmpty());
    EXPECT_EQ(runTask(cache->cachedMovies(kOther)).size(), 1);
    EXPECT_EQ(runTask(cache->cachedCategories(kOther, CategoryType::live)).size(), 1);
    EXPECT_EQ(runTask(cache->signatures().readAllStoreEntries(kOther + "_cat_live")).size(), 1);
}

TEST_F(CatalogCacheTest, WritesWithoutTheBoxKeyAreReportedAsMemoryOnly) {
    // The write finds no box key and falls back to a box in memory. The report keeps this apart
    // from a failure, with memoryOnly true and failed false, and no file may appear in the folder.
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    auto reports = runTask(writer.runCacheWriteInBackground(kAccount, {.movies = QList<Movie>{Movie{.streamId = "5"}}}).get());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].memoryOnly);
    EXPECT_FALSE(reports[0].failed);
    EXPECT_EQ(logged("[@CatalogCache] Cached movies kept in memory only"), 1);
    EXPECT_TRUE(boxFiles().isEmpty());

    storage->failWith(std::nullopt);
    // Opens the same scope again now that the key can be read. Had the fallback been kept, later
    // writes would still go to memory and be lost at exit.
    auto box = runTask(cache->movies().openStoreBox(kAccount));
    EXPECT_FALSE(box.memoryOnly) << "the fallback box is not kept: the next open reaches the real box";
    EXPECT_FALSE(box.box->isInMemory());
}

}  // namespace
}  // namespace brevlin
