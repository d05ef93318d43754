/*
 * Builds a two-certificate chain in memory with OpenSSL and hands it to Qt: an authority that
 * signs itself, and a server certificate that the authority signs. Keys and certificates are held
 * by unique_ptr with OpenSSL's own free functions, and they cross to Qt as PEM text.
 * TestTls::get() builds the set on first use and keeps it for the process. TrustTestAuthority
 * changes the process-wide default configuration, so a configuration copied from that default
 * before the guard exists does not know the authority.
 */
#include "tests/support/TestTls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <memory>
#include <stdexcept>

namespace brevlin::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Throws with the name of the step that failed, so a test stops there instead of going on with a
// null key or certificate.
void check(bool ok, const char *what) {
    if (!ok) throw std::runtime_error(std::string("test TLS: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(bool(key), "key");
    return key;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    // The context names both certificates because some values are computed from them: "hash" reads
    // the subject's public key, and "keyid" reads the issuer's key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made here must still be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer null: self-signed.
Cert newCertificate(EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey) {
    Cert cert(X509_new(), X509_free);
    X509 *x = cert.get();
    // The field counts from zero: 2 means version 3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Starting an hour back leaves room for clocks that differ a little.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7 * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // A self-signed certificate is its own signer, so its subject name must be set before it is
    // copied as the issuer name.
    X509 *signer = issuer ? issuer : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    // Needs the public key set above. The authority's identifier is what "keyid" copies into the
    // server certificate.
    addExtension(x, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(x, signer, NID_authority_key_identifier, "keyid");
        addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(x, signer, NID_ext_key_usage, "serverAuth");
        addExtension(x, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signing comes last because the signature covers all the fields above. X509_sign returns the
    // signature's size, or 0 on failure.
    check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return cert;
}

template <typename Write>
QByteArray pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    check(write(bio.get()) == 1, "PEM");
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied before the BIO is
    // freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, n);
}

TestTls make() {
    Key caKey = newKey(), serverKey = newKey();
    Cert ca = newCertificate(caKey.get(), "Brevlin test authority", 1, nullptr, nullptr);
    Cert server = newCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    TestTls tls;
    tls.authority = QSslCertificate(pem([&](BIO *b) { return PEM_write_bio_X509(b, ca.get()); }));
    tls.serverCertificate = QSslCertificate(pem([&](BIO *b) { return PEM_write_bio_X509(b, server.get()); }));
    tls.serverKey = QSslKey(pem([&](BIO *b) {
                                return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
                            }),
                            QSsl::Ec);
    // Qt reports PEM it cannot read with a null object, not an exception.
    check(!tls.authority.isNull() && !tls.serverCertificate.isNull() && !tls.serverKey.isNull(), "Qt import");
    return tls;
}

}  // namespace

const TestTls &TestTls::get() {
    // If make() throws, the static stays unset and the next call tries again.
    static const TestTls tls = make();
    return tls;
}

QSslConfiguration TestTls::serverConfiguration() const {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(serverCertificate);
    c.setPrivateKey(serverKey);
    c.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server asks clients for no certificate
    return c;
}

TrustTestAuthority::TrustTestAuthority() : m_previous(QSslConfiguration::defaultConfiguration()) {
    // m_previous stays as it was for the destructor to restore. Nested guards must go in reverse
    // order, or an older default comes back too early.
    QSslConfiguration c = m_previous;
    c.addCaCertificate(TestTls::get().authority);
    QSslConfiguration::setDefaultConfiguration(c);
}

TrustTestAuthority::~TrustTestAuthority() { QSslConfiguration::setDefaultConfiguration(m_previous); }

}  // namespace brevlin::test
