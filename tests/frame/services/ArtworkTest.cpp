// The artwork cache on disk against a local server, its folder safety, and the settings row.

#include "app/frame/artwork/ArtworkCache.h"
#include "app/frame/artwork/ArtworkImageProvider.h"
#include "app/frame/artwork/CacheSettingsController.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LocalHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Covers artwork from the address to the settings row: size texts, image source URLs, the disk
// cache, loading through the QML image provider, and clearing. The cache tests work in a temporary
// folder against a local server, whose request count tells a download from a read off the disk. A
// fake clock ages the stored files without waiting. The settings row is tested apart from the
// server, with a cache whose clearing can be made to fail.
TEST(ArtworkSizeTest, FormatsBytesInTheRowsUnits) {
    // Units step by 1024, and from KB on the text has one decimal: 1536 / 1024 = 1.5. GB is the
    // largest unit, so 1024 GB stays in GB.
    const std::vector<std::pair<qint64, const char *>> cases = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"}, {1099511627776, "1024.0 GB"},
    };
    for (const auto &[bytes, text] : cases) EXPECT_EQ(formatByteSize(bytes), text) << bytes;
}

TEST(ArtworkSourceTest, OnlyWebUrlsBecomeImageSources) {
    // The whole address is percent-encoded, slashes and colon included, so it travels as a single
    // id behind the provider's name.
    EXPECT_EQ(artworkImageSource("https://cdn.example/a b.png").toEncoded(),
              "image://artwork/https%3A%2F%2Fcdn.example%2Fa%20b.png");
    EXPECT_TRUE(artworkImageSource("file:///etc/passwd").isEmpty());
}

class ArtworkCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The body repeats the requested path, so a test can tell which file it got. The delay is
        // read at each request, so a test may change it after SetUp.
        server.setHandler([this](const test::HttpRequestSeen &r) {
            test::HttpReply reply = test::HttpReply::text("image:" + r.target, "image/png");
            reply.delayMs = delayMs;
            return reply;
        });
    }
    // Created on first use. The config counts only in that first call, so a test with its own
    // limits must pass them before it fetches anything.
    ArtworkCache &cache(ArtworkCacheConfig config = {}) {
        if (!m_cache) m_cache = std::make_unique<ArtworkCache>(folder(), std::make_shared<HttpClient>(), clock, config);
        return *m_cache;
    }
    QString folder() const { return root.path() + "/cache/brevlinArtworkCache"; }
    // A failed fetch is recorded as a test failure and returns an empty array, so the test carries
    // on.
    QByteArray fetch(const QString &path) {
        auto r = test::runTask(cache().fetch(server.url(path)));
        EXPECT_TRUE(r.isSuccess()) << (r.isFailure() ? r.failure().message.toStdString() : "");
        return r.isSuccess() ? r.value() : QByteArray();
    }

    QTemporaryDir root;
    test::LocalHttpServer server;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    int delayMs = 0;
    // Declared last and so destroyed first, while the server, the clock and the temporary folder
    // still exist.
    std::unique_ptr<ArtworkCache> m_cache;
};

TEST_F(ArtworkCacheTest, StoresOwnerOnlyAndServesFromDiskUntilStale) {
    EXPECT_EQ(fetch("/a.png"), "image:/a.png");
    const auto perms = QFile::permissions(folder());
    EXPECT_TRUE(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(fetch("/a.png"), "image:/a.png");
    EXPECT_EQ(server.requestCount(), 1);

    // The limit is 30 days: one second before it the file is still served from disk, at exactly 30
    // days it is fetched again. The read in between does not renew its age.
    clock->advance(std::chrono::hours(24 * 30) - 1s);
    fetch("/a.png");
    EXPECT_EQ(server.requestCount(), 1);
    clock->advance(1s);
    fetch("/a.png");
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(ArtworkCacheTest, RefusesAnythingButWebUrls) {
    for (const char *url : {"file:///etc/passwd", "ftp://example/a.png", "data:image/png;base64,AAAA"}) {
        auto r = test::runTask(cache().fetch(QUrl(url)));
        EXPECT_TRUE(r.isFailure()) << url;
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ArtworkCacheTest, RunsAtMostTenDownloadsAndSharesOneUrl) {
    // Keeps the downloads open long enough to overlap and to be seen by the probe, which looks
    // every 5 ms.
    delayMs = 150;
    // Creates the cache now, because the probe and the loop use m_cache directly.
    cache();
    int peak = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { peak = std::max(peak, m_cache->activeDownloads()); });
    probe.start(5);
    std::vector<QCoro::Task<Result<QByteArray>>> tasks;
    for (int i = 0; i < 14; ++i) tasks.push_back(m_cache->fetch(server.url(QString("/%1.png").arg(i))));
    // Asks for the first address again while its download is running. Joining that download makes
    // 15 fetches but only 14 requests.
    tasks.push_back(m_cache->fetch(server.url("/0.png")));
    const auto results = test::runTask(whenAll(std::move(tasks)));
    // Exactly ten, not just at most ten, so a cache that downloads one by one fails too.
    EXPECT_EQ(peak, 10);
    EXPECT_EQ(server.requestCount(), 14);
    ASSERT_TRUE(results.back().isSuccess()) << results.back().failure().message.toStdString();
    EXPECT_EQ(results.back().value(), results.front().value());
}

TEST_F(ArtworkCacheTest, KeepsAtMostItsObjectLimitDroppingTheOldest) {
    ArtworkCacheConfig config;
    config.maxObjects = 3;
    cache(config);
    for (int i = 0; i < 5; ++i) {
        fetch(QString("/%1.png").arg(i));
        // Gives every file an age of its own; without it, which one is oldest would be undecided.
        // With a limit of 3, files 2, 3 and 4 remain.
        clock->advance(1s);
    }
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3);
    fetch("/4.png");
    EXPECT_EQ(server.requestCount(), 5);  // the newest is still there
    fetch("/0.png");
    EXPECT_EQ(server.requestCount(), 6);  // the oldest was dropped
}

TEST_F(ArtworkCacheTest, MeasuringAndClearingNeverFollowLinks) {
    EXPECT_FALSE(cache().sizeBytes().has_value());  // no folder yet
    fetch("/a.png");
    QTemporaryDir outside;
    QFile precious(outside.path() + "/precious.txt");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write(QByteArray(5000, 'x'));
    precious.close();
    // Both links lead to the same 5000 bytes outside, one through a folder and one directly, as
    // the two may be handled by different code.
    ASSERT_TRUE(QFile::link(outside.path(), folder() + "/linked-dir"));
    ASSERT_TRUE(QFile::link(precious.fileName(), folder() + "/linked-file"));
    ASSERT_TRUE(QDir(folder()).mkdir("sub"));
    QFile nested(folder() + "/sub/n.bin");
    ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
    nested.write(QByteArray(100, 'n'));
    nested.close();

    // 12 bytes of image and 100 bytes in the real subfolder make 112. Following either link would
    // add 5000.
    EXPECT_EQ(cache().sizeBytes(), qint64(QByteArray("image:/a.png").size() + 100));
    EXPECT_TRUE(cache().clear().isSuccess());
    // QDir::System is needed to list broken links, which would otherwise go unnoticed.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(precious.fileName()));
    EXPECT_EQ(QFileInfo(precious.fileName()).size(), 5000);

    // A cache folder that is itself a link is neither used nor walked.
    ASSERT_TRUE(QDir().rmdir(folder()));
    ASSERT_TRUE(QFile::link(outside.path(), folder()));
    EXPECT_FALSE(cache().sizeBytes().has_value());
    // The fetch must still succeed with a linked folder, but nothing may be written through the
    // link, as the next check shows.
    fetch("/b.png");
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{"precious.txt"});
    EXPECT_TRUE(cache().clear().isSuccess());
    // exists() follows links and the target is still there, so false means that the link itself
    // was removed.
    EXPECT_FALSE(QFileInfo(folder()).exists());
    EXPECT_TRUE(QFile::exists(precious.fileName()));
}

// Makes a real PNG in memory, since these bytes have to pass an image decoder.
QByteArray pngBytes(QColor color) {
    QImage image(12, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Posters as the screens load them: many Image items at once through the provider and the cache,
// the items torn down while their downloads and decodes run, then a new run over the same folder
// that reads every poster from disk with the server gone.
TEST_F(ArtworkCacheTest, ImagesLoadThroughTheProviderWhileTheirScreenIsTornDown) {
    const QByteArray png = pngBytes(Qt::red);
    server.setHandler([&](const test::HttpRequestSeen &r) {
        test::HttpReply reply = test::HttpReply::text(png, "image/png");
        // Delays of 0 to 39 ms taken from the path make replies arrive in a different order from
        // the requests.
        reply.delayMs = int(qHash(r.target) % 40);
        return reply;
    });
    // Each round moves on by 7 posters: round 0 shows 0 to 39, round 1 shows 7 to 46. Neighbouring
    // rounds share 33, so a new round meets posters that are stored, under way or unknown.
    auto sources = [&](int round) {
        QStringList list;
        for (int i = 0; i < 40; ++i) list << artworkImageSource(server.url(QString("/%1.png").arg(i + round * 7)).toString()).toString();
        return list;
    };
    const QByteArray qml = R"(
        import QtQuick
        Item {
            property var sources: []
            Repeater {
                model: sources
                Image { asynchronous: true; source: modelData; sourceSize.width: 24 + index % 3 }
            }
        })";
    auto showRounds = [&](ArtworkCache *artwork, int rounds) {
        QQmlEngine engine;
        // The engine takes ownership of the provider, so it is not deleted here. The cache stays
        // with the caller and must outlive the engine.
        engine.addImageProvider(QString::fromLatin1(ArtworkImageProvider::kId), new ArtworkImageProvider(artwork));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        // Declared after the engine, so the items are destroyed before it on every way out.
        std::unique_ptr<QObject> screen(component.create());
        EXPECT_TRUE(screen) << component.errorString().toStdString();
        if (!screen) return -1;
        for (int round = 0; round < rounds; ++round) {
            screen->setProperty("sources", sources(round));
            // Waits of 3, 10, 17 and more ms empty the screen at different stages of the
            // downloads.
            test::spin(std::chrono::milliseconds(3 + 7 * round));
            screen->setProperty("sources", QStringList());
        }
        screen->setProperty("sources", sources(0));
        auto readyImages = [&] {
            int ready = 0;
            for (QQuickItem *child : qobject_cast<QQuickItem *>(screen.get())->childItems())
                if (child->property("status").toInt() == 1) ++ready;  // Image.Ready
            return ready;
        };
        // The outcome of the wait is not checked here; the count returned below shows how many
        // posters became ready.
        test::spinUntil([&] { return readyImages() == 40; }, 10s);
        const int ready = readyImages();
        screen.reset();  // the screen goes with answers still on their way
        test::spin(20ms);
        return ready;
    };
    EXPECT_EQ(showRounds(&cache(), 6), 40);

    // Every request now fails, so all 40 posters of the second run have to come from the folder.
    // The shared clock has not moved, so none of them is stale.
    server.setHandler([](const test::HttpRequestSeen &) { return test::HttpReply::text("gone", "text/plain", 500); });
    ArtworkCache again(folder(), std::make_shared<HttpClient>(), clock);
    EXPECT_EQ(showRounds(&again, 2), 40) << "a new run reads the posters it kept";
}

// Fails on demand without touching the disk; with the switch off it clears as the real cache does.
class FailingClearCache final : public ArtworkCache {
public:
    using ArtworkCache::ArtworkCache;
    bool fail = false;
    QCoro::Task<Result<Unit>> clearOffThread() override {
        if (fail) co_return resultFailure(QStringLiteral("Could not remove x"));
        auto cleared = ArtworkCache::clearOffThread();
        co_return co_await cleared;
    }
};

struct CountingClear final : ActiveAccountCacheClearing {
    int calls = 0;
    QCoro::Task<void> call() override {
        ++calls;
        co_return;
    }
};

TEST(CacheSettingsTest, RowMeasuresConfirmsClearsAndReportsAFailedClear) {
    QTemporaryDir root;
    FailingClearCache cache(root.path() + "/c/brevlinArtworkCache", std::make_shared<HttpClient>());
    auto account = std::make_shared<CountingClear>();
    bool answer = false;
    // The answer is captured by reference, so changing the variable changes the reply to the next
    // confirmation.
    CacheSettingsController row(&cache, account, [&]() -> QCoro::Task<bool> { co_return answer; });
    EXPECT_EQ(row.subtitleKey(), "settings_cache_calculating");

    row.loadArtworkCacheSize();
    // Measuring finishes later, so the row must still say that it is calculating.
    EXPECT_EQ(row.subtitleKey(), "settings_cache_calculating");
    test::spin(50ms);
    EXPECT_EQ(row.subtitleKey(), "settings_cache_subtitle");
    // Nothing was fetched, so there is no folder to measure, and the row shows this as 0 B.
    EXPECT_EQ(row.sizeText(), "0 B");

    row.confirmClearArtworkCache();  // cancelled
    test::spin(5ms);
    EXPECT_EQ(row.state(), (CacheSettingsState{0, false, false, false}));
    EXPECT_EQ(account->calls, 0);

    answer = true;
    cache.fail = true;
    QStringList failures;
    QObject::connect(&row, &CacheSettingsController::clearFailed, [&](const QString &key) { failures << key; });
    row.confirmClearArtworkCache();
    test::spin(50ms);
    // A failed clear must also end the busy state, or the row would stay stuck in it.
    EXPECT_FALSE(row.clearing());
    EXPECT_EQ(failures, QStringList{"settings_cache_clear_failed"});
    EXPECT_EQ(row.subtitleKey(), "settings_cache_subtitle");

    cache.fail = false;
    row.confirmClearArtworkCache();
    test::spin(50ms);
    EXPECT_EQ(row.state(), (CacheSettingsState{0, false, false, true}));
    EXPECT_EQ(row.subtitleKey(), "settings_cache_cleared");
    // One call in total: neither the cancelled nor the failed attempt may clear the account's
    // cache.
    EXPECT_EQ(account->calls, 1);
}

}  // namespace
}  // namespace brevlin
