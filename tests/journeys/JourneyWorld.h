#pragma once
// The outside world of a journey, run by the test process: the sources (panel, portal, playlist
// and guide), the cloud backend, a media server with generated media and artwork, all on
// 127.0.0.1, and the program itself, started phase by phase in processes of its own, each with
// a home folder, a D-Bus session and a keyring of its own.
//
// A running phase reaches the world only as a user's surroundings would: it reads the e-mailed
// code from a mailbox address and asks for a source to go down or come back through a control
// address (both on the world's control server).

#include "tests/support/LocalHttpServer.h"
#include "tests/support/backend/FakeBackend.h"
#include "tests/support/stalker/FakePortal.h"
#include "tests/support/xtream/FakePanel.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace brevlin::journey {

// The exit status of a phase's process once the phase ran and passed: GoogleTest also ends with 0
// when its filter selects no case, which a misspelt phase would pass with.
constexpr int kPhasePassed = 3;

class JourneyWorld {
public:
    JourneyWorld();
    ~JourneyWorld();

    bool ready() const { return m_ready; }  // the media could be made and every server listens
    test::FakePanel &panel() { return *m_panel; }
    test::FakePortal &portal() { return *m_portal; }
    test::LocalHttpServer &playlistServer() { return m_playlist; }
    test::FakeBackend &backend();  // started when first asked for

    // A home folder of its own (a second device); the program keeps everything it stores there.
    QString newHome();

    // Runs the phase (a test of the "Phase" suite) in a process of its own with `home`; true when
    // it ran and passed (false for a name that no phase has). Its output goes to this test's output.
    bool runPhase(const QString &phase, const QString &home, std::chrono::seconds limit = std::chrono::seconds(150));

private:
    void servePanel();
    void servePlaylist();
    void servePortal();
    test::HttpReply control(const test::HttpRequestSeen &request);
    QProcessEnvironment environment(const QString &home) const;

    QTemporaryDir m_dir;
    bool m_ready = false;
    QByteArray m_movie, m_poster;
    QElapsedTimer m_live;  // the live stream's clock
    test::LocalHttpServer m_media;
    test::LocalHttpServer m_playlist;
    test::LocalHttpServer m_control;
    std::unique_ptr<test::FakePanel> m_panel;
    std::unique_ptr<test::FakePortal> m_portal;
    std::unique_ptr<test::FakeBackend> m_backend;
    int m_homes = 0;
};

}  // namespace brevlin::journey
