#pragma once
// A certificate authority made at test time and a server certificate for 127.0.0.1 signed by it,
// so tests can speak real TLS to a local server. Nothing trusts the authority unless a test says
// so (trustTestAuthority), and only for that test's process.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace brevlin::test {

struct TestTls {
    QSslCertificate authority;
    QSslCertificate serverCertificate;  // subjectAltName IP:127.0.0.1
    QSslKey serverKey;

    static const TestTls &get();  // made once per process
    QSslConfiguration serverConfiguration() const;
};

// Adds the test authority to the process's default TLS configuration until the guard goes.
class TrustTestAuthority {
public:
    TrustTestAuthority();
    ~TrustTestAuthority();
    TrustTestAuthority(const TrustTestAuthority &) = delete;
    TrustTestAuthority &operator=(const TrustTestAuthority &) = delete;

private:
    QSslConfiguration m_previous;
};

}  // namespace brevlin::test
