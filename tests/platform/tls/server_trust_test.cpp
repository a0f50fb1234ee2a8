/*
 * Checks how a ServerTrust is made from a server's base address and a PEM certificate, which
 * addresses it covers, and how it hands its certificate to TLS clients. Qt clients get it through
 * a QSslConfiguration built per address, FFmpeg through a bundle file on disk. A self-signed
 * certificate from serverPem feeds the tests, and a default-constructed ServerTrust stands for
 * trust in no server. Copies of one trust share the bundle file, so the last test depends on the
 * order in which the copies are destroyed.
 */
#include <platform/tls/server_trust.h>

#include <tests/support/test_certificate.h>

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ServerTrust;

namespace {

// The expectation is non-fatal: if the certificate can't be made, the reason is reported here and
// the calling test still runs on with whatever pem() returns.
QByteArray serverPem()
{
    QString error;
    const auto& certificate = testing_support::selfSignedCertificate(u"team-server"_s, &error);
    EXPECT_FALSE(certificate.certificatePath.isEmpty()) << error.toStdString();
    return certificate.pem();
}

TEST(ServerTrust, NamesOnlyAnHttpsServerWithACertificate)
{
    struct Case {
        QString base;
        QByteArray pem;
        bool made;
    };
    const QByteArray pem = serverPem();
    // Each refused row spoils one thing: the scheme, the host, user info, a query or the
    // certificate. PEM markers around a body that is no certificate are refused just like plain
    // text.
    const Case cases[] = {
        {u"https://films.example.org/"_s, pem, true},
        {u"https://127.0.0.1:8443/team/"_s, pem, true},
        {u"http://films.example.org/"_s, pem, false},
        {u"https:///path"_s, pem, false},
        {u"https://user@films.example.org/"_s, pem, false},
        {u"https://films.example.org/?q=1"_s, pem, false},
        {u"https://films.example.org/"_s, QByteArray(), false},
        {u"https://films.example.org/"_s, "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n", false},
        {u"https://films.example.org/"_s, "not a certificate", false},
    };
    for (const Case& c : cases) {
        // Only the first 30 bytes of the PEM go into the trace, enough to tell the rows apart
        // without printing whole certificates.
        SCOPED_TRACE(c.base.toStdString() + " / " + c.pem.left(30).toStdString());
        QString error;
        const std::optional<ServerTrust> trust = ServerTrust::make(QUrl(c.base), c.pem, &error);
        EXPECT_EQ(trust.has_value(), c.made);
        // The message has to be empty exactly when a trust was made, so a refusal without a reason
        // fails, and so does a success that leaves an error behind.
        EXPECT_EQ(error.isEmpty(), c.made) << error.toStdString();
    }
}

TEST(ServerTrust, CoversTheHttpsAddressesOfItsServerAlone)
{
    // The capital F and the absent trailing slash are deliberate inputs: the rows below expect the
    // host to match in any case and the path to work as a folder.
    const std::optional<ServerTrust> trust = ServerTrust::make(QUrl(u"https://Films.example.org:8443/team"_s), serverPem());
    ASSERT_TRUE(trust);
    struct Case {
        QString address;
        bool covered;
    };
    // The path matches by whole segments after dot segments are resolved: /team/x is covered,
    // /teams/x is not, and /team/../other/x counts as /other/x. Host, port and scheme must match
    // too, so the address without a port means 443 and falls outside 8443.
    const Case cases[] = {
        {u"https://films.example.org:8443/team"_s, true},
        {u"https://films.example.org:8443/team/video/stream/a.m3u8?token=t"_s, true},
        {u"https://FILMS.example.org:8443/team/x"_s, true},
        {u"https://films.example.org:8443/team/../team/x"_s, true},
        {u"https://films.example.org:8443/teams/x"_s, false},
        {u"https://films.example.org:8443/team/../other/x"_s, false},
        {u"https://films.example.org:8443/"_s, false},
        {u"https://films.example.org/team/x"_s, false},
        {u"https://films.example.org:9443/team/x"_s, false},
        {u"http://films.example.org:8443/team/x"_s, false},
        {u"https://films.example.org.evil.test:8443/team/x"_s, false},
        {u"https://other.example.org:8443/team/x"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trust->covers(QUrl(c.address)), c.covered) << c.address.toStdString();
    }
    const std::optional<ServerTrust> root = ServerTrust::make(QUrl(u"https://films.example.org"_s), serverPem());
    ASSERT_TRUE(root);
    // A base without port or path covers the explicit default port 443 and paths below the root.
    EXPECT_TRUE(root->covers(QUrl(u"https://films.example.org:443/anything"_s)));
    EXPECT_FALSE(ServerTrust().covers(QUrl(u"https://films.example.org/"_s)));
}

// The server's certificate is added to the system's authorities for its addresses, and only for
// them; verification stays on.
TEST(ServerTrust, QtClientsTrustTheSystemsAuthoritiesPlusTheServersCertificateForItsAddresses)
{
    const QByteArray pem = serverPem();
    const std::optional<ServerTrust> trust = ServerTrust::make(QUrl(u"https://127.0.0.1:8443/"_s), pem);
    ASSERT_TRUE(trust);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const QSslCertificate own = QSslCertificate::fromData(pem).value(0);

    const QSslConfiguration covered = trust->tlsConfigurationFor(QUrl(u"https://127.0.0.1:8443/video/a.m3u8"_s));
    EXPECT_TRUE(covered.caCertificates().contains(own));
    // The server's certificate must extend the system's list, not replace it, so each system
    // authority is looked up; the assertion stops at the first one lost.
    for (const QSslCertificate& authority : system) {
        ASSERT_TRUE(covered.caCertificates().contains(authority)) << authority.subjectDisplayName().toStdString();
    }
    EXPECT_NE(covered.peerVerifyMode(), QSslSocket::VerifyNone);

    // Only the port differs from the covered address, which is enough to leave the certificate
    // out.
    const QSslConfiguration elsewhere = trust->tlsConfigurationFor(QUrl(u"https://127.0.0.1:9443/video/a.m3u8"_s));
    EXPECT_FALSE(elsewhere.caCertificates().contains(own));
    EXPECT_FALSE(ServerTrust().tlsConfigurationFor(QUrl(u"https://127.0.0.1:8443/"_s)).caCertificates().contains(own));
}

// FFmpeg's TLS takes one file of authorities in place of the system's: the bundle holds both, is
// the owner's alone, is written once for all copies and goes with the last of them.
TEST(ServerTrust, TheAuthorityBundleHoldsTheSystemsAuthoritiesAndTheServersCertificate)
{
    const QByteArray pem = serverPem();
    QString path;
    {
        // Held in an optional so that the original can be destroyed by reset() while the copy
        // lives on.
        std::optional<ServerTrust> trust = ServerTrust::make(QUrl(u"https://127.0.0.1:8443/"_s), pem);
        ASSERT_TRUE(trust);
        const ServerTrust copy = *trust;
        QString error;
        path = copy.authorityBundlePath(&error);
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        // The copy was asked first, and the original must name the same file: the bundle belongs
        // to the shared state, not to one object.
        EXPECT_EQ(trust->authorityBundlePath(), path);

        const QList<QSslCertificate> bundled = QSslCertificate::fromPath(path);
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        // The exact count, together with the lookups below, rules out both dropped and additional
        // certificates.
        EXPECT_EQ(bundled.size(), system.size() + 1);
        EXPECT_TRUE(bundled.contains(QSslCertificate::fromData(pem).value(0)));
        for (const QSslCertificate& authority : system) {
            ASSERT_TRUE(bundled.contains(authority)) << authority.subjectDisplayName().toStdString();
        }
        // Masking with the group and other bits leaves the owner's own permissions open; none of
        // the masked bits may be set.
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        // On a folder the execute bit permits entering it, so it is checked along with reading.
        const QFileInfo folder(QFileInfo(path).path());
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
        // One holder goes and the file must stay, because the copy still refers to it. The copy
        // ends with the block, and only then may the file vanish.
        trust.reset();
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));

    QString error;
    // With no server there is no bundle: the path is empty and the error says why.
    EXPECT_TRUE(ServerTrust().authorityBundlePath(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
