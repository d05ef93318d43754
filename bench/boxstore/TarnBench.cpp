// Tarn against LevelDB and SQLite in WAL mode, each with the box's durability (a write is in the
// kernel when it returns; nothing is fsynced per write). Compaction is durable on every side: the box
// fsyncs its new file and folder, LevelDB syncs its new tables and manifest, SQLite's VACUUM runs
// with synchronous=FULL and is checkpointed into its file. Workloads: 100,000 puts of 200-byte
// values (plain and encrypted), reopening that box and reading every value (each store's values
// as the program would take them: the box's entry views, LevelDB's iterator, SQLite's rows; every
// byte of every value is summed on all three sides; their bare open is shown apart; closing is
// timed for none). Every store is filled before anything is timed, and a store that does not hold
// its 100,000 entries gives no figures.
// 1,000 random gets, and the compaction of a box whose frames are 60 % obsolete. Memory of the
// open box (heap in use after opening, less before) is reported against its payload (keys plus
// values). The run ends with a table of ratios and the reopen figures.
// A user's start opens its boxes in a process that has done nothing before: the reopen and read
// of each store is also run in fresh processes of this program (one open and read each, the
// stores taken in turn, each round starting with the next), and the targets are held on those
// figures: Tarn at least as fast as LevelDB and 1.1x as fast as SQLite, plain and encrypted. A
// child that fails or reads short gives no ratio, and the bench then exits with 1.
//
//   cmake --preset release && cmake --build --preset release --target tarn_bench
//   build/release/bench/boxstore/tarn_bench

#include "app/boxstore/engine/FrameWriter.h"
#include "app/boxstore/engine/Tarn.h"
#include "app/boxstore/engine/TypeRegistry.h"
#include "app/core/LargeBlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QProcess>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

using namespace brevlin::tarn;

namespace {

// Every byte of a value, so that no store is credited for bytes it never had to bring in.
inline uint64_t sumOf(const char *p, size_t n) {
    uint64_t sum = n;
    for (size_t i = 0; i < n; ++i) sum += uint8_t(p[i]);
    return sum;
}

constexpr int kEntries = 100'000;
constexpr int kValueBytes = 200;
constexpr int kGets = 1'000;

QString keyOf(int i) { return QStringLiteral("key%1").arg(i, 6, 10, QChar(u'0')); }

std::vector<QString> makeValues(int n, int salt = 0) {
    std::mt19937 rng(42 + salt);
    std::vector<QString> values;
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        QString v(kValueBytes, Qt::Uninitialized);
        for (auto &c : v) c = QChar(u'a' + int(rng() % 26));
        values.push_back(v);
    }
    return values;
}

const std::vector<QString> &values() {
    static const auto v = makeValues(kEntries);
    return v;
}

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto drive = [&]() -> QCoro::Task<void> {
        try {
            out.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto d = drive();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

void await(QCoro::Task<void> task) {
    await([](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await t;
        co_return 0;
    }(std::move(task)));
}

std::shared_ptr<BoxCipher> cipher() {
    static auto c = BoxCipher::create(QByteArray(32, 0x5A));
    return c;
}

// ---- Tarn ----------------------------------------------------------------------------------------

const std::vector<QString> &keys() {
    static const auto k = [] {
        std::vector<QString> out;
        for (int i = 0; i < kEntries; ++i) out.push_back(keyOf(i));
        return out;
    }();
    return k;
}

// One coroutine awaiting each put in turn, as a caller in the program does.
void fillTarn(const QString &dir, bool encrypted) {
    BoxRegistry registry;
    registry.init(dir);
    auto box = await(registry.openBox("bench", BoxValueType::dynamic, {.cipher = encrypted ? cipher() : nullptr}));
    await([](std::shared_ptr<Box> box) -> QCoro::Task<void> {
        const auto &v = values();
        const auto &k = keys();
        for (int i = 0; i < kEntries; ++i) co_await box->put(k[size_t(i)], v[size_t(i)]);
    }(box));
    await(box->close());
}

void BM_TarnPuts(benchmark::State &state) {
    const bool encrypted = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        fillTarn(dir.path(), encrypted);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

const QString &tarnDir(bool encrypted) {
    static std::map<bool, std::unique_ptr<QTemporaryDir>> dirs;
    auto &d = dirs[encrypted];
    if (!d) {
        d = std::make_unique<QTemporaryDir>();
        fillTarn(d->path(), encrypted);
    }
    static std::map<bool, QString> paths;
    return paths[encrypted] = d->path();
}

// Heap in use, small blocks and large (mapped) ones alike, the blocks mapped apart from it, and
// the box files mapped as images (the kernel's cache of them, counted as the box's all the same).
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + brevlin::largeBlockBytesInUse() + mappedImageBytesInUse();
}

void BM_TarnReopen(benchmark::State &state) {
    const bool encrypted = state.range(0);
    const QString dir = tarnDir(encrypted);
    double memoryRatio = 0;
    for (auto _ : state) {
        // Only the opening is timed: the registry is made before, the box closed and freed after.
        state.PauseTiming();
        {
            BoxRegistry registry;
            registry.init(dir);
            std::shared_ptr<Box> box;
            const size_t before = heapInUse();
            state.ResumeTiming();
            box = await(registry.openBox("bench", BoxValueType::dynamic, {.cipher = encrypted ? cipher() : nullptr}));
            const EntryViews views = box->entryViews();
            uint64_t sum = 0;
            for (size_t i = 0; i < views.size(); ++i) sum += sumOf(views.text(i).data(), views.text(i).size());
            benchmark::DoNotOptimize(sum);
            state.PauseTiming();
            if (views.size() != size_t(kEntries)) state.SkipWithError("the box does not hold every entry");
            const double payload = double(kEntries) * (keyOf(0).size() + kValueBytes);
            memoryRatio = double(heapInUse() - before) / payload;
            await(box->close());
        }
        state.ResumeTiming();
    }
    state.counters["memory_over_payload"] = memoryRatio;
}

void BM_TarnRandomGets(benchmark::State &state) {
    BoxRegistry registry;
    registry.init(tarnDir(false));
    auto box = await(registry.openBox("bench"));
    std::mt19937 rng(7);
    std::vector<QString> keys;
    for (int i = 0; i < kGets; ++i) keys.push_back(keyOf(int(rng() % kEntries)));
    for (auto _ : state)
        for (const QString &k : keys) benchmark::DoNotOptimize(box->get(k));
    state.SetItemsProcessed(state.iterations() * kGets);
    await(box->close());
}

// 40,000 live keys written first, then 60,000 overwrites of them: 60 % of the frames are dead.
// The file is written directly so that no automatic compaction runs while it is built.
void writeDeadTarn(const QString &dir) {
    const TypeRegistry types;
    FrameWriter writer(types);
    const auto &v = values();
    for (int i = 0; i < kEntries; ++i) writer.writeFrame(*Frame::make(keyOf(i % 40'000), v[size_t(i)]), nullptr);
    QFile file(dir + QStringLiteral("/bench.tarn"));
    file.open(QIODevice::WriteOnly);
    file.write(writer.data(), writer.offset());
}

void BM_TarnCompact60PercentDead(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        writeDeadTarn(dir.path());
        BoxRegistry registry;
        registry.init(dir.path());
        auto box = await(registry.openBox("bench"));
        state.ResumeTiming();
        await(box->compact());
        state.PauseTiming();
        await(box->close());
        state.ResumeTiming();
    }
}

int countTarn(const QString &dir, bool encrypted) {
    BoxRegistry registry;
    registry.init(dir);
    auto box = await(registry.openBox("bench", BoxValueType::dynamic, {.cipher = encrypted ? cipher() : nullptr}));
    const int n = box->length();
    await(box->close());
    return n;
}

// ---- LevelDB -------------------------------------------------------------------------------------

std::unique_ptr<leveldb::DB> openLevel(const QString &dir) {
    leveldb::Options options;
    options.create_if_missing = true;
    leveldb::DB *db = nullptr;
    const auto status = leveldb::DB::Open(options, dir.toStdString(), &db);
    if (!status.ok()) std::abort();
    return std::unique_ptr<leveldb::DB>(db);
}

void fillLevel(const QString &dir, int entries, int keyModulo) {
    auto db = openLevel(dir);
    const auto &v = values();
    leveldb::WriteOptions w;  // sync = false: the log write reaches the kernel, no fsync
    for (int i = 0; i < entries; ++i) {
        const QByteArray k = keys()[size_t(i % keyModulo)].toLatin1(), val = v[size_t(i)].toLatin1();
        db->Put(w, leveldb::Slice(k.constData(), size_t(k.size())), leveldb::Slice(val.constData(), size_t(val.size())));
    }
}

void BM_LevelDbPuts(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        fillLevel(dir.path(), kEntries, kEntries);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

const QString &levelDir() {
    static QTemporaryDir dir;
    static bool filled = false;
    if (!filled) fillLevel(dir.path(), kEntries, kEntries), filled = true;
    static const QString path = dir.path();
    return path;
}

void BM_LevelDbReopen(benchmark::State &state) {
    const bool scan = state.range(0);
    const QString dir = levelDir();
    for (auto _ : state) {
        auto db = openLevel(dir);
        int read = kEntries;
        if (scan) {
            std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
            uint64_t sum = 0;
            read = 0;
            for (it->SeekToFirst(); it->Valid(); it->Next(), ++read) sum += sumOf(it->value().data(), it->value().size());
            benchmark::DoNotOptimize(sum);
        }
        state.PauseTiming();  // closing is not timed, as for the box
        if (read != kEntries) state.SkipWithError("LevelDB does not hold every entry");
        db.reset();
        state.ResumeTiming();
    }
}

int countLevel(const QString &dir) {
    auto db = openLevel(dir);
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    int n = 0;
    for (it->SeekToFirst(); it->Valid(); it->Next()) ++n;
    return n;
}

void BM_LevelDbRandomGets(benchmark::State &state) {
    auto db = openLevel(levelDir());
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    for (int i = 0; i < kGets; ++i) keys.push_back(keyOf(int(rng() % kEntries)).toStdString());
    std::string value;
    for (auto _ : state)
        for (const auto &k : keys) benchmark::DoNotOptimize(db->Get(leveldb::ReadOptions(), k, &value));
    state.SetItemsProcessed(state.iterations() * kGets);
}

void BM_LevelDbCompact60PercentDead(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        fillLevel(dir.path(), kEntries, 40'000);
        auto db = openLevel(dir.path());
        state.ResumeTiming();
        db->CompactRange(nullptr, nullptr);
    }
}

// ---- SQLite (WAL) --------------------------------------------------------------------------------

sqlite3 *openSqlite(const QString &dir) {
    sqlite3 *db = nullptr;
    sqlite3_open((dir + QStringLiteral("/bench.db")).toUtf8().constData(), &db);
    // WAL with synchronous=OFF: each commit is written to the WAL file, never fsynced.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                     "CREATE TABLE IF NOT EXISTS kv(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    return db;
}

void fillSqlite(const QString &dir, int entries, int keyModulo) {
    sqlite3 *db = openSqlite(dir);
    sqlite3_stmt *put = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(k, v) VALUES(?, ?)", -1, &put, nullptr);
    const auto &v = values();
    for (int i = 0; i < entries; ++i) {  // one transaction per put, as each box put is one append
        const QByteArray k = keys()[size_t(i % keyModulo)].toLatin1(), val = v[size_t(i)].toLatin1();
        sqlite3_bind_text(put, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(put, 2, val.constData(), int(val.size()), SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    sqlite3_close(db);
}

void BM_SqlitePuts(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        fillSqlite(dir.path(), kEntries, kEntries);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

const QString &sqliteDir() {
    static QTemporaryDir dir;
    static bool filled = false;
    if (!filled) fillSqlite(dir.path(), kEntries, kEntries), filled = true;
    static const QString path = dir.path();
    return path;
}

void BM_SqliteReopen(benchmark::State &state) {
    const bool scan = state.range(0);
    const QString dir = sqliteDir();
    for (auto _ : state) {
        // The database's folder is made and filled before the loop: its first call fills it.
        sqlite3 *db = openSqlite(dir);
        int read = kEntries;
        if (scan) {
            sqlite3_stmt *all = nullptr;
            sqlite3_prepare_v2(db, "SELECT k, v FROM kv", -1, &all, nullptr);
            uint64_t sum = 0;
            read = 0;
            for (; sqlite3_step(all) == SQLITE_ROW; ++read)
                sum += sumOf(static_cast<const char *>(sqlite3_column_blob(all, 1)), size_t(sqlite3_column_bytes(all, 1)));
            sqlite3_finalize(all);
            benchmark::DoNotOptimize(sum);
        }
        state.PauseTiming();
        if (read != kEntries) state.SkipWithError("SQLite does not hold every entry");
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

int countSqlite(const QString &dir) {
    sqlite3 *db = openSqlite(dir);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM kv", -1, &count, nullptr);
    const int n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
}

void BM_SqliteRandomGets(benchmark::State &state) {
    sqlite3 *db = openSqlite(sqliteDir());
    sqlite3_stmt *get = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &get, nullptr);
    std::mt19937 rng(7);
    std::vector<QByteArray> keys;
    for (int i = 0; i < kGets; ++i) keys.push_back(keyOf(int(rng() % kEntries)).toLatin1());
    for (auto _ : state)
        for (const auto &k : keys) {
            sqlite3_bind_text(get, 1, k.constData(), int(k.size()), SQLITE_STATIC);
            if (sqlite3_step(get) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(get, 0));
            sqlite3_reset(get);
        }
    state.SetItemsProcessed(state.iterations() * kGets);
    sqlite3_finalize(get);
    sqlite3_close(db);
}

void BM_SqliteCompact60PercentDead(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        fillSqlite(dir.path(), kEntries, 40'000);
        sqlite3 *db = openSqlite(dir.path());
        // The box's compaction is durable (the new file and its folder are fsynced before and
        // after it takes the old one's place): the same here, VACUUM committed with a sync and
        // checkpointed into the database file, which is synced too.
        sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// CPU time is the whole process's (the box opens on worker threads), shown beside the real time
// as the steadier figure on a loaded machine.
BENCHMARK(BM_TarnPuts)->Arg(0)->Arg(1)->Iterations(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDbPuts)->Iterations(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePuts)->Iterations(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarnReopen)->Arg(0)->Arg(1)->Iterations(10)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDbReopen)->Arg(1)->Arg(0)->Iterations(10)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReopen)->Arg(1)->Arg(0)->Iterations(10)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TarnRandomGets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelDbRandomGets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteRandomGets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TarnCompact60PercentDead)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDbCompact60PercentDead)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCompact60PercentDead)->Iterations(3)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each baseline's time over Tarn's for the same workload.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) continue;  // its store was short of entries: no figure
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
            if (auto it = r.counters.find("memory_over_payload"); it != r.counters.end())
                memory[r.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char *, const char *> rows[] = {
            {"puts", "BM_TarnPuts/0/iterations:3/process_time"},
            {"puts (encrypted box)", "BM_TarnPuts/1/iterations:3/process_time"},
            {"reopen and read all", "BM_TarnReopen/0/iterations:10/process_time"},
            {"reopen and read all (encrypted box)", "BM_TarnReopen/1/iterations:10/process_time"},
            {"1,000 random gets", "BM_TarnRandomGets"},
            {"compaction, 60 % dead", "BM_TarnCompact60PercentDead/iterations:3"},
        };
        const std::map<std::string, std::pair<std::string, std::string>> baselines = {
            {"puts", {"BM_LevelDbPuts/iterations:3/process_time", "BM_SqlitePuts/iterations:3/process_time"}},
            {"puts (encrypted box)", {"BM_LevelDbPuts/iterations:3/process_time", "BM_SqlitePuts/iterations:3/process_time"}},
            {"reopen and read all", {"BM_LevelDbReopen/1/iterations:10/process_time", "BM_SqliteReopen/1/iterations:10/process_time"}},
            {"reopen and read all (encrypted box)", {"BM_LevelDbReopen/1/iterations:10/process_time", "BM_SqliteReopen/1/iterations:10/process_time"}},
            {"1,000 random gets", {"BM_LevelDbRandomGets", "BM_SqliteRandomGets"}},
            {"compaction, 60 % dead", {"BM_LevelDbCompact60PercentDead/iterations:3", "BM_SqliteCompact60PercentDead/iterations:3"}},
        };
        std::printf("\nTime of the baseline / time of Tarn in this warm process (above 1: Tarn is faster)\n");
        std::printf("%-38s %10s %10s\n", "workload", "LevelDB", "SQLite");
        for (const auto &[label, tarn] : rows) {
            const auto &[level, sqlite] = baselines.at(label);
            // A workload skipped for want of its entries, or not run, gives no ratio.
            if (!(times[tarn] > 0 && times[level] > 0 && times[sqlite] > 0)) continue;
            std::printf("%-38s %10.2f %10.2f\n", label, times[level] / times[tarn], times[sqlite] / times[tarn]);
        }
        std::printf("\nThe same by the process's CPU time (puts and reopening)\n");
        for (const auto &[label, tarn] : rows) {
            const auto &[level, sqlite] = baselines.at(label);
            if (std::string(label).find("puts") == std::string::npos && std::string(label).find("reopen") == std::string::npos) continue;
            if (!(cpu[tarn] > 0 && cpu[level] > 0 && cpu[sqlite] > 0)) continue;
            std::printf("%-38s %10.2f %10.2f  (cpu)\n", label, cpu[level] / cpu[tarn], cpu[sqlite] / cpu[tarn]);
        }
        std::printf("(LevelDB and SQLite bare open, without reading the entries: %.2f ms and %.2f ms)\n",
                    times["BM_LevelDbReopen/0/iterations:10/process_time"], times["BM_SqliteReopen/0/iterations:10/process_time"]);
        for (const char *name : {"BM_TarnReopen/0/iterations:10/process_time", "BM_TarnReopen/1/iterations:10/process_time"})
            if (times[name] > 0)
                std::printf("%s: %.1f ms for %d entries, open box %.2f x its payload\n", name, times[name], kEntries,
                            memory[name]);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpu;
    std::map<std::string, double> memory;
};

// ---- fresh processes -----------------------------------------------------------------------------

constexpr int kFreshRounds = 10;
const char *const kFreshSides[] = {"tarn", "tarn-encrypted", "leveldb", "sqlite"};

double cpuMsOfProcess() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The child's side: one open of the store in `dir` and one read of every value, as the warm
// loops read them; prints the milliseconds, the process's CPU milliseconds and the entries read.
int runFresh(const std::string &side, const QString &dir) {
    if (side != "tarn" && side != "tarn-encrypted" && side != "leveldb" && side != "sqlite") return 2;
    const auto encrypted = side == "tarn-encrypted" ? cipher() : nullptr;  // the key is loaded apart from the box
    const double cpu0 = cpuMsOfProcess();
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    size_t read = 0;
    BoxRegistry registry;
    std::shared_ptr<Box> box;
    std::unique_ptr<leveldb::DB> level;
    sqlite3 *lite = nullptr;
    if (side == "leveldb") {
        level = openLevel(dir);
        std::unique_ptr<leveldb::Iterator> it(level->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next(), ++read) sum += sumOf(it->value().data(), it->value().size());
    } else if (side == "sqlite") {
        lite = openSqlite(dir);
        sqlite3_stmt *all = nullptr;
        sqlite3_prepare_v2(lite, "SELECT k, v FROM kv", -1, &all, nullptr);
        for (; sqlite3_step(all) == SQLITE_ROW; ++read)
            sum += sumOf(static_cast<const char *>(sqlite3_column_blob(all, 1)), size_t(sqlite3_column_bytes(all, 1)));
        sqlite3_finalize(all);
    } else {
        registry.init(dir);
        box = await(registry.openBox("bench", BoxValueType::dynamic, {.cipher = encrypted}));
        const EntryViews views = box->entryViews();
        for (size_t i = 0; i < views.size(); ++i) sum += sumOf(views.text(i).data(), views.text(i).size());
        read = views.size();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f %.3f %zu %llu\n", ms, cpuMsOfProcess() - cpu0, read, (unsigned long long)sum);
    // Closing is timed for none.
    if (box) await(box->close());
    if (lite) sqlite3_close(lite);
    return read == size_t(kEntries) ? 0 : 1;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Every store opened and read in fresh processes, the sides in turn; prints the medians, the
// ratios and their targets. False when a child failed or read short: then no ratio is printed.
bool reportFresh(const std::map<std::string, QString> &dirs) {
    std::map<std::string, std::vector<double>> ms, cpu;
    for (int round = 0; round < kFreshRounds; ++round)
        for (int k = 0; k < 4; ++k) {
            const std::string side = kFreshSides[(round + k) % 4];
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--fresh"), QString::fromStdString(side), dirs.at(side)});
            const bool finished = child.waitForFinished(120'000);
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || f.size() != 4 ||
                f[2].toLongLong() != kEntries) {
                std::printf("\nFresh processes: the %s child failed (exit %d, read %s of %d entries); no ratios\n", side.c_str(),
                            child.exitCode(), f.size() == 4 ? f[2].constData() : "none", kEntries);
                return false;
            }
            ms[side].push_back(f[0].toDouble());
            cpu[side].push_back(f[1].toDouble());
        }
    std::printf("\nFresh processes, reopen and read all (%d each, alternated; median ms, CPU ms):\n", kFreshRounds);
    for (const char *side : kFreshSides)
        std::printf("  %-16s %8.1f ms  %8.1f ms CPU\n", side, medianOf(ms[side]), medianOf(cpu[side]));
    std::printf("Fresh: time of the baseline / time of Tarn (above 1: Tarn is faster)\n");
    std::printf("%-38s %10s %10s\n", "workload", "LevelDB", "SQLite");
    const double level = medianOf(ms["leveldb"]), sqlite = medianOf(ms["sqlite"]);
    for (const auto &[label, side] : {std::pair{"fresh reopen and read all", "tarn"},
                                      std::pair{"fresh reopen and read all (encrypted)", "tarn-encrypted"}}) {
        const double tarn = medianOf(ms[side]);
        std::printf("%-38s %10.2f %10.2f\n", label, level / tarn, sqlite / tarn);
        std::printf("  target %s: >= 1.00x LevelDB %s, >= 1.10x SQLite %s\n", label, level / tarn >= 1.0 ? "met" : "NOT met",
                    sqlite / tarn >= 1.1 ? "met" : "NOT met");
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--fresh") return runFresh(argv[2], QString::fromLocal8Bit(argv[3]));
    // The stores written into <dir>/<side> and kept, for a fresh child run under a profiler.
    if (argc == 3 && std::string(argv[1]) == "--fill") {
        const QString root = QString::fromLocal8Bit(argv[2]);
        for (const char *side : kFreshSides) QDir().mkpath(root + u'/' + QLatin1String(side));
        fillTarn(root + QStringLiteral("/tarn"), false);
        fillTarn(root + QStringLiteral("/tarn-encrypted"), true);
        fillLevel(root + QStringLiteral("/leveldb"), kEntries, kEntries);
        fillSqlite(root + QStringLiteral("/sqlite"), kEntries, kEntries);
        return 0;
    }
    values();  // inputs are made before anything is timed
    keys();
    // Every store the reads and gets use is filled here, and checked to hold every entry.
    const int held[] = {countTarn(tarnDir(false), false), countTarn(tarnDir(true), true), countLevel(levelDir()),
                        countSqlite(sqliteDir())};
    for (const int n : held)
        if (n != kEntries) {
            std::fprintf(stderr, "box store bench: a store holds %d of %d entries after its fill; no figures\n", n, kEntries);
            return 1;
        }
    std::freopen("/dev/null", "w", stderr);  // LevelDB's and Qt's chatter
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool fresh = reportFresh({{"tarn", tarnDir(false)}, {"tarn-encrypted", tarnDir(true)}, {"leveldb", levelDir()},
                                    {"sqlite", sqliteDir()}});
    return fresh ? 0 : 1;
}
