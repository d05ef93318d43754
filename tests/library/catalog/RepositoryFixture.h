#pragma once
// A content repository over the real source clients and a catalogue cache in a temporary box
// folder, with a fake panel, a fake portal and a playlist server on 127.0.0.1. `reopen()` drops
// the repository, its cache, its box registry and the source clients' memory and builds them
// again over the same folder and key, as a restart of the program would.

#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/VodInfoFetcher.h"
#include "app/sources/xtream/XtreamClient.h"
#include "tests/library/catalog/CatalogFixture.h"
#include "tests/support/stalker/FakePortal.h"
#include "tests/support/xtream/FakePanel.h"

namespace brevlin::test {

class RepositoryFixture : public CatalogFixture {
protected:
    struct Program {
        std::shared_ptr<tarn::BoxRegistry> registry;
        std::shared_ptr<BoxStorageService> service;
        std::shared_ptr<CatalogCache> cache;
        std::shared_ptr<ContentRepository> repository;
    };

    Program makeProgram() {
        Program p;
        p.registry = std::make_shared<tarn::BoxRegistry>();
        const QString path = folder.path();
        p.service = std::make_shared<BoxStorageService>(storage, p.registry, std::make_shared<AppLogger>(),
                                                        [path] { return std::optional(path); });
        p.cache = std::make_shared<CatalogCache>(p.service, std::make_shared<AppLogger>(), clock);
        ContentRepository::Services s;
        s.cache = p.cache;
        s.xtream = xtream;
        s.vodInfo = std::make_shared<VodInfoFetcher>();
        s.portals = portals;
        s.playlists = playlists;
        s.logger = std::make_shared<AppLogger>();
        s.clock = clock;
        p.repository = std::make_shared<ContentRepository>(s, limits);
        return p;
    }
    void reopen() {
        program = {};
        // What the source clients held in memory goes with the run too.
        xtream = std::make_shared<XtreamClientRegistry>();
        portals = std::make_shared<StalkerPortalClient>(std::make_shared<HttpClient>());
        playlists = std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(std::make_shared<HttpClient>()), clock);
        program = makeProgram();
    }
    ContentRepository &repo() { return *program.repository; }
    // Waits for the background cache write of the account's last sync.
    QList<ListWriteReport> settle(const AccountCredentials &c) {
        auto write = repo().lastCacheWrite(c.accountKey());
        return write.isValid() ? runTask(write.get()) : QList<ListWriteReport>{};
    }

    AccountCredentials panelAccount() const { return {"user", "pass", panel.serverUrl(), AccountSourceType::xtream}; }
    AccountCredentials portalAccount() const {
        return {QString::fromLatin1(portal.registeredMac), QString(), portal.portalUrl(), AccountSourceType::stalker};
    }
    AccountCredentials playlistAccount() const {
        return {QString(), QString(), playlistServer.url("/list.m3u").toString(), AccountSourceType::m3u};
    }

    ContentLimits limits;
    FakePanel panel;
    FakePortal portal;
    LocalHttpServer playlistServer{[](const HttpRequestSeen &) {
        return HttpReply::text("#EXTM3U\n#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://stream.test/1.ts\n"
                               "#EXTINF:-1 group-title=\"Sport\",Two\nhttp://stream.test/2.ts\n",
                               "audio/x-mpegurl");
    }};
    std::shared_ptr<XtreamClientRegistry> xtream = std::make_shared<XtreamClientRegistry>();
    std::shared_ptr<StalkerPortalClient> portals = std::make_shared<StalkerPortalClient>(std::make_shared<HttpClient>());
    std::shared_ptr<PlaylistSource> playlists =
        std::make_shared<PlaylistSource>(std::make_shared<DownloadService>(std::make_shared<HttpClient>()), clock);
    Program program = makeProgram();
};

}  // namespace brevlin::test
