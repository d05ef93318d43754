// Browse and search figures, each with its floor from the same run:
//   sorting 100,000 movies by name and by rating   floor: std::stable_sort of the same positions
//                                                   over precomputed keys
//   switching filters (all -> category -> all)     floor: one pass testing each movie's category
//   one search keystroke over 170,000 titles       floor: memmem over the same folded titles laid
//                                                   end to end (target: within 3x)

#include "app/browse/BrowseController.h"
#include "app/browse/FoldTitle.h"
#include "app/browse/SearchIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>
#include <numeric>
#include <random>

using namespace brevlin;

namespace {

// Builds one seeded catalogue and serves it through a ready-made source to the real home and
// browse controllers. Main pumps the event loop until the movies page holds all its rows, then
// registers the benchmarks, each measured feature beside a plain loop named with the prefix
// "floor_". The benchmark bodies capture main's locals by reference, so the controllers, the key
// vectors and the search index must stay alive until the run ends. The reporter keeps the times by
// name as they are printed, and the closing ratios are read from it.
constexpr int kMovies = 100'000, kSeries = 20'000, kChannels = 50'000;

// The word list mixes accented letters, digits, an apostrophe and a hyphen, so folding has more
// than plain ASCII to handle.
QString randomTitle(std::mt19937 &rng) {
    static const char *words[] = {"the", "night", "river", "çay", "Öykü", "dark", "lost", "city", "2", "k2", "star", "fire",
                                  "ocean's", "spider-man", "love", "war", "İstanbul", "winter", "game", "last"};
    QString t;
    // The remainder is 0 to 3, so a title has 2 to 5 words before its closing number.
    const int n = 2 + int(rng() % 4);
    for (int i = 0; i < n; ++i) {
        if (i) t += QLatin1Char(' ');
        t += QString::fromUtf8(words[rng() % std::size(words)]);
    }
    return t + QLatin1Char(' ') + QString::number(rng() % 1000);
}

std::shared_ptr<const CatalogSnapshot> catalogue() {
    // The fixed seed gives every run the same catalogue. All the fields draw from this one
    // sequence, so adding, removing or reordering a draw changes everything generated after it.
    std::mt19937 rng(42);
    CatalogSnapshot s;
    for (int i = 0; i < kMovies; ++i) {
        Movie m;
        m.streamId = QString::number(i);
        m.name = randomTitle(rng);
        // About one movie in five is rated 0; the rest get tenths from 0.0 to 9.9, a draw of 87
        // giving 8.7. With 100 possible values over 100,000 movies, the rating sort meets long
        // runs of ties.
        m.rating = (rng() % 5 == 0) ? 0 : double(rng() % 100) / 10;
        // Steps of 1,000 seconds spread over about 31.7 years; the product stays near 10^15, well
        // inside 64 bits.
        m.added = DateTime::fromMicros(int64_t(rng() % 1'000'000) * 1'000'000'000LL);
        m.categoryId = QString::number(rng() % 40);
        s.movies.push_back(m);
    }
    for (int i = 0; i < kSeries; ++i) {
        Series x;
        x.seriesId = QString::number(i);
        x.name = randomTitle(rng);
        x.categoryId = QString::number(rng() % 20);
        s.series.push_back(x);
    }
    for (int i = 0; i < kChannels; ++i) {
        LiveStream c;
        c.streamId = Text(QString::number(i));
        c.name = randomTitle(rng);
        // The two draws are independent, so a channel can name the same category twice.
        c.categoryIds = {Text(QString::number(rng() % 30)), Text(QString::number(rng() % 30))};
        s.liveStreams.push_back(c);
    }
    return std::make_shared<const CatalogSnapshot>(std::move(s));
}

// Answers from memory without suspending, so the wait in main covers the controllers' work and no
// network or disk.
class ReadySource final : public HomeCatalogueSource {
public:
    explicit ReadySource(CatalogSnapshot s) : m_snapshot(std::move(s)) {}
    QCoro::Task<Result<ActiveAccount>> loadActiveAccount() override {
        IptvAccount a;
        a.id = "bench";
        a.lastUsedAt = DateTime::fromMicros(1);
        co_return Result<ActiveAccount>::success(ActiveAccount{a});
    }
    // Each call hands out its own copy, leaving the member whole for the next call. The cached and
    // the synced catalogue are therefore the same.
    QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogue(AccountCredentials) override { co_return resultSuccess(CatalogSnapshot(m_snapshot)); }
    QCoro::Task<Result<CatalogSnapshot>> syncCatalogue(AccountCredentials) override { co_return resultSuccess(CatalogSnapshot(m_snapshot)); }
    QCoro::Task<Result<CatalogSnapshot>> refreshCatalogue(AccountCredentials c) override { return syncCatalogue(c); }
    QCoro::Task<Result<Unit>> resetLocalSecureStorage() override { co_return resultSuccess(); }

private:
    CatalogSnapshot m_snapshot;
};

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Times are in each benchmark's own unit, milliseconds for the sorts and filters and
    // microseconds for the search. A ratio holds only while both sides of a pair are registered
    // with the same unit.
    std::map<std::string, double> realUs;
    // Only plain iteration runs are kept, not aggregates such as a mean; with repetitions, the
    // last one stays. The key is the bare function name, without the suffix that UseRealTime adds
    // to the printed name.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &r : runs)
            if (r.run_type == Run::RT_Iteration) realUs[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const auto snapshot = catalogue();
    auto source = std::make_shared<ReadySource>(*snapshot);
    HomeContentController home(source, std::make_shared<AppLogger>());
    home.load();
    MemoryCollectionsFeed feed;
    // Holds pointers to home and feed, so it is declared after them and destroyed before them.
    BrowseController movies(movieBrowseKind(), &home, &feed);
    // A list this large is sorted on a worker: nothing is timed before that sort has landed and
    // the page shows the whole list, as a user's page would.
    QElapsedTimer waited;
    waited.start();
    QTimer tick;  // wakes the wait below to look at its deadline
    tick.start(100);
    // The count and the grid's rows are tested separately, since the list can be complete before
    // its sorted rows arrive.
    while ((movies.listing() || movies.list().count != kMovies || int(movies.state().items->size()) != kMovies) &&
           waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    const KindList &list = movies.list();
    // The loop also ends at its deadline, so the condition is tested again; a partial list would
    // time less work.
    if (list.count != kMovies || int(movies.state().items->size()) != kMovies) {
        std::fprintf(stderr, "browse bench: the page shows %d of %d movies (%zu on the grid) after %lld ms; no figures\n",
                     list.count, kMovies, movies.state().items->size(), qint64(waited.elapsed()));
        home.close();
        return 1;
    }
    std::printf("The page shows %d movies after %lld ms (its sort ran on a worker)\n", list.count, qint64(waited.elapsed()));

    // Keys are made once, outside the timing, so the floors pay for sorting alone.
    std::vector<QString> folded(size_t(list.count));
    std::vector<double> ratings(size_t(list.count));
    for (int i = 0; i < list.count; ++i) {
        folded[size_t(i)] = foldTitle(list.nameOf(i));
        ratings[size_t(i)] = snapshot->movies[i].rating;
    }
    benchmark::RegisterBenchmark("sort_by_name", [&](benchmark::State &st) {
        for (auto _ : st) benchmark::DoNotOptimize(sortItems(list, ContentSortOrder::nameAscending));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("floor_sort_by_name", [&](benchmark::State &st) {
        for (auto _ : st) {
            // The positions are refilled on each pass; otherwise every pass after the first would
            // sort an already sorted list.
            std::vector<int> p(size_t(list.count));
            std::iota(p.begin(), p.end(), 0);
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return folded[size_t(a)] < folded[size_t(b)]; });
            benchmark::DoNotOptimize(p);
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("sort_by_rating", [&](benchmark::State &st) {
        for (auto _ : st) benchmark::DoNotOptimize(sortItems(list, ContentSortOrder::rating));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("floor_sort_by_rating", [&](benchmark::State &st) {
        for (auto _ : st) {
            std::vector<int> p(size_t(list.count));
            std::iota(p.begin(), p.end(), 0);
            // Highest first, with ties in position order: ratings 7.5, 0, 9.1, 7.5 give positions
            // 2, 0, 3, 1.
            std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return ratings[size_t(a)] > ratings[size_t(b)]; });
            benchmark::DoNotOptimize(p);
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("switch_filters", [&](benchmark::State &st) {
        for (auto _ : st) {
            // Category 7 is one of 40, so about 2,500 movies match. Ending on the whole list gives
            // each pass the same start. No events are pumped here, so only work done before the
            // calls return is timed.
            movies.selectCategory(QStringLiteral("7"));
            movies.selectAll();
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("floor_switch_filters", [&](benchmark::State &st) {
        for (auto _ : st) {
            std::vector<int> p;
            for (int i = 0; i < kMovies; ++i)
                if (snapshot->movies[i].categoryId == "7") p.push_back(i);
            benchmark::DoNotOptimize(p);
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    const SearchIndex index = buildSearchIndex(snapshot, {});
    // One contiguous block lets the floor scan all the titles without stepping between lists.
    QByteArray laidOut = index.movies.titles.buffer() + index.series.titles.buffer() + index.channels.titles.buffer();
    const QByteArray q = foldedQuery(u"riv");
    benchmark::RegisterBenchmark("search_keystroke", [&](benchmark::State &st) {
        for (auto _ : st) benchmark::DoNotOptimize(searchIndex(index, u"riv"));
    })->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("floor_search_memmem", [&](benchmark::State &st) {
        for (auto _ : st) {
            size_t hits = 0;
            const char *p = laidOut.constData(), *end = p + laidOut.size();
            while (const void *h = memmem(p, size_t(end - p), q.constData(), size_t(q.size()))) {
                ++hits;
                // Resumes one byte past the hit's start, so a title holding the query twice counts
                // twice.
                p = static_cast<const char *>(h) + 1;
            }
            benchmark::DoNotOptimize(hits);
        }
    })->Unit(benchmark::kMicrosecond)->UseRealTime();

    // Takes the library's own flags out of the arguments; a filter given there can leave some
    // benchmarks unrun.
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [&](const char *name, const char *floor, const char *target) {
        // A name that never ran reads as 0 and its line is skipped, which also avoids dividing by
        // zero. Times of 12 and 5 print as 2.40x.
        const double a = reporter.realUs[name], b = reporter.realUs[std::string("floor_") + floor];
        if (a > 0 && b > 0) std::printf("  %-18s %.2fx its floor%s\n", name, a / b, target);
    };
    std::printf("\nRatios (%d movies, %d titles searched)\n", kMovies, kMovies + kSeries + kChannels);
    ratio("sort_by_name", "sort_by_name", " (folds every name once, then sorts)");
    ratio("sort_by_rating", "sort_by_rating", "");
    ratio("switch_filters", "switch_filters", " (two filter changes against one category pass)");
    // The floor's name is passed separately because this pair does not share one.
    ratio("search_keystroke", "search_memmem", " (target <= 3x)");
    home.close();
    return 0;
}
