/*
 * Checks how deployment settings travel between a JSON file and the settings object, and what
 * becomes of a file that is missing, damaged or partly wrong. Most tests start from one complete
 * JSON object, change it, pass it to load() or fromJson(), and compare both the settings and the
 * exact complaints. Two outcomes are kept apart: an ordinary bad field takes its default and
 * leaves one complaint, while a bad backend choice gives no settings at all and one error text.
 * Files are written under a temporary folder that belongs to the fixture, and the captured log is
 * part of what load() promises.
 */
#include <platform/config/deployment_settings.h>

#include <tests/support/test_certificate.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using platform::DeploymentSettings;
using testing_support::LogCapture;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell the two apart has to check for the file itself.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already, since QFile does not create it. Opening with WriteOnly truncates,
// so a loop can write one case over the last. The file is closed when the function returns, which
// puts the bytes on disk before the caller loads them. A failed ASSERT leaves only this helper:
// the test is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// GoogleTest makes a new fixture object for each test, so no test sees the files of another.
class DeploymentSettingsTest : public ::testing::Test {
protected:
    // The "config" folder is not there at first; a test that writes this file has to create the
    // folder before it calls writeFile().
    QString settingsPath() const { return m_dir.filePath(u"config/deployment.json"_s); }

    // A complete file with every field set, then one change applied.
    QJsonObject customJson() const
    {
        // Starts from the built-in values, so a field not assigned below, such as
        // cloudProject.appId, still goes into the JSON with its default. That keeps the object
        // complete: a test that changes one field gets a complaint about that field alone.
        DeploymentSettings custom;
        custom.cloudProject.apiKey = u"AIza-public-web-key"_s;
        custom.cloudProject.projectId = u"coach-prod"_s;
        custom.functionsRegion = u"europe-west1"_s;
        custom.updateManifestHost = u"downloads.example.com"_s;
        custom.updateManifestPath = u"/downloads/linux.json"_s;
        // These values go by position, so their order matters: the third is uploadHost, which the
        // read-back test checks. Its port also shows that a host field accepts "host:port".
        custom.videoService = {u"stream.example.com"_s, u"image.example.com"_s, u"127.0.0.1:8443"_s};
        custom.webAppAddress = u"https://app.example.com"_s;
        custom.footerSiteAddress = u"example.com"_s;
        // By position again; the third value is read back as appleServiceId.
        custom.signIn = {u"123-desktop.apps.example.com"_s, u"123-web.apps.example.com"_s, u"com.example.signin"_s};
        return custom.toJson();
    }

    QTemporaryDir m_dir;
};

// Both ways of loading: the defaults written before the answer, or on a thread handed back (the
// start-up's way), which has written the same file once it is joined.
TEST_F(DeploymentSettingsTest, FirstStartWritesTheDefaultsForTheEmbeddedBackend)
{
    // Pairs each way of loading with a folder of its own. With a shared folder the second loader
    // would find the file written by the first and never take the first-start path.
    struct SettingsLoader {
        QString folder;
        std::function<std::optional<DeploymentSettings>(const QString&)> load;
    };
    const SettingsLoader loaders[] = {
        {u"written-first"_s, [](const QString& path) { return DeploymentSettings::load(path); }},
        {u"written-on-a-thread"_s,
         [](const QString& path) {
             std::jthread writing;
             // The thread handed in receives the writing of the defaults, if there is any to do;
             // the null last argument means that no error text is wanted.
             std::optional<DeploymentSettings> settings = DeploymentSettings::load(path, &writing, nullptr);
             if (QFileInfo::exists(path)) {
                 EXPECT_FALSE(writing.joinable()); // an existing file is only read
             } else {
                 EXPECT_TRUE(writing.joinable());
             }
             // join() throws on a thread that was never started, which is the state after the
             // second load, when the file already exists. Joining before the return guarantees
             // that the caller finds the whole file and its log line.
             if (writing.joinable()) {
                 writing.join();
             }
             return settings;
         }},
    };
    for (const SettingsLoader& loader : loaders) {
        SCOPED_TRACE(loader.folder.toStdString());
        // This folder is not created here, so load() has to make it as well as the file.
        const QString path = m_dir.filePath(loader.folder + u"/deployment.json"_s);
        LogCapture log;
        // value() throws when there are no settings, which ends the test as a failure; a missing
        // file must therefore still give an answer.
        const DeploymentSettings first = loader.load(path).value();
        EXPECT_EQ(first, DeploymentSettings::defaults());
        EXPECT_EQ(first.functionsRegion, u"us-central1"_s);
        EXPECT_FALSE(first.usesTeamServer());
        EXPECT_TRUE(first.videoService.streamingHost.isEmpty()); // the embedded backend's own server
        EXPECT_TRUE(first.signIn.googleClientId.isEmpty());      // not configured: sign-in fails clearly
        // Comparing the whole list shows that this is the sole line: a missing file is reported as
        // written, with no complaint about its fields.
        EXPECT_EQ(log.lines(), QStringList{u"[DeploymentSettings] Wrote the default settings to "_s + path});

        // The written file is complete JSON that reads back without a single complaint.
        const QJsonDocument written = QJsonDocument::fromJson(fileBytes(path));
        // Stops here if the file is not a JSON object, as the lookups below would then fail one by
        // one without showing the cause.
        ASSERT_TRUE(written.isObject());
        EXPECT_EQ(written.object().value(u"formatVersion"_s).toInt(), 1);
        EXPECT_EQ(written.object().value(u"functionsRegion"_s).toString(), u"us-central1"_s);
        EXPECT_EQ(written.object().value(u"backend"_s).toString(), u"embedded"_s);
        EXPECT_EQ(written.object().value(u"backendCertificate"_s).toString(), QString());
        // Asks for the key itself, because reading an absent key as text gives an empty string,
        // just as a key with an empty value does.
        EXPECT_TRUE(written.object().value(u"videoService"_s).toObject().contains(u"thumbnailHost"_s));

        // The second load of the same path takes the other branch: the file exists now, so it is
        // read, gives equal settings and logs nothing.
        LogCapture secondLog;
        EXPECT_EQ(loader.load(path), first);
        EXPECT_TRUE(secondLog.lines().isEmpty());
    }
}

TEST_F(DeploymentSettingsTest, CustomSettingsAreReadBack)
{
    // writeFile() needs the folder to exist.
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    QJsonObject json = customJson();
    json.insert(u"webAppAddress"_s, u"https://app.example.com/"_s); // the trailing "/" is dropped
    writeFile(settingsPath(), QJsonDocument(json).toJson());

    LogCapture log;
    const DeploymentSettings settings = DeploymentSettings::load(settingsPath()).value();
    // An empty log means that no field was rejected, missing or unknown, and that dropping the
    // trailing "/" is not worth a complaint.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(settings.cloudProject.projectId, u"coach-prod"_s);
    // customJson() leaves this field alone, so the default has made the trip through the file.
    EXPECT_EQ(settings.cloudProject.appId, DeploymentSettings::defaults().cloudProject.appId);
    EXPECT_EQ(settings.functionsRegion, u"europe-west1"_s);
    EXPECT_EQ(settings.videoService.uploadHost, u"127.0.0.1:8443"_s);
    EXPECT_EQ(settings.webAppAddress, u"https://app.example.com"_s);
    EXPECT_EQ(settings.signIn.appleServiceId, u"com.example.signin"_s);

    // save() and load() agree.
    const QString copy = m_dir.filePath(u"copy.json"_s);
    QString error;
    ASSERT_TRUE(settings.save(copy, &error)) << error.toStdString();
    // load() returns an optional, and an empty one never equals a settings value, so a failed load
    // fails here too. The comparison takes the settings as a whole, beyond the fields picked out
    // above.
    EXPECT_EQ(DeploymentSettings::load(copy), settings);
}

TEST_F(DeploymentSettingsTest, InvalidFieldsFallBackToTheirDefaultsWithALogLine)
{
    // Each row spoils one field. QJsonValue() is JSON null, which counts as "not text" and not as
    // missing. "us-central1\n" catches a pattern whose end anchor lets a final line break through.
    // "//evil.example.com/x.json" starts with "/" as a path should, but as a URL reference it
    // would name another host. The logged text is only the start of the complaint.
    const struct {
        const char* group; // empty for a top-level field
        const char* field;
        QJsonValue value;
        const char* logged;
    } cases[] = {
        {"cloudProject", "apiKey", QJsonValue(42), "\"cloudProject.apiKey\" is not text; using the default"},
        {"", "functionsRegion", QJsonValue(u"US Central"_s), "\"functionsRegion\" is not a region name"},
        {"", "functionsRegion", QJsonValue(), "\"functionsRegion\" is not text"},
        {"", "functionsRegion", QJsonValue(u"us-central1\n"_s), "\"functionsRegion\" is not a region name"},
        {"videoService", "streamingHost", QJsonValue(u"https://stream.example.com/x"_s),
         "\"videoService.streamingHost\" is not a host name"},
        {"videoService", "uploadHost", QJsonValue(u"host name"_s), "\"videoService.uploadHost\" is not a host name"},
        {"", "updateManifestHost", QJsonValue(u"a/b"_s), "\"updateManifestHost\" is not a host name"},
        {"", "updateManifestPath", QJsonValue(u"downloads/linux.json"_s), "\"updateManifestPath\" is not an address"},
        {"", "updateManifestPath", QJsonValue(u"//evil.example.com/x.json"_s),
         "\"updateManifestPath\" is not an address"},
        {"", "updateManifestPath", QJsonValue(u"/x.json?y=1"_s), "\"updateManifestPath\" is not an address"},
        {"", "updateManifestPath", QJsonValue(u"/a b.json"_s), "\"updateManifestPath\" is not an address"},
        {"", "webAppAddress", QJsonValue(u"ftp://app.example.com"_s), "\"webAppAddress\" is not an http or https"},
        {"", "webAppAddress", QJsonValue(u"app.example.com"_s), "\"webAppAddress\" is not an http or https"},
        {"signIn", "googleClientId", QJsonValue(u"123 456"_s), "\"signIn.googleClientId\" contains white space"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.logged);
        // A new complete object for each row, so that the bad values of earlier rows do not add
        // up.
        QJsonObject json = customJson();
        const QString group = QString::fromLatin1(item.group);
        const QString field = QString::fromLatin1(item.field);
        if (group.isEmpty()) {
            json.insert(field, item.value);
        } else {
            // value() and toObject() give a copy, so the changed group has to be inserted again to
            // reach the outer object.
            QJsonObject inner = json.value(group).toObject();
            inner.insert(field, item.value);
            json.insert(group, inner);
        }
        QStringList problems;
        const DeploymentSettings settings = DeploymentSettings::fromJson(json, &problems);
        // Must be an ASSERT, since first() may not be called on an empty list. A count of one also
        // shows that the other fields raised nothing.
        ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
        // The start and the end are checked apart, which leaves the wording between them free: for
        // "US Central" the line begins with "functionsRegion" is not a region name and ends with
        // "; using the default".
        EXPECT_TRUE(problems.first().startsWith(QString::fromLatin1(item.logged))) << problems.first().toStdString();
        EXPECT_TRUE(problems.first().endsWith(u"; using the default"_s));

        // Only the bad field took its default.
        DeploymentSettings expected = DeploymentSettings::fromJson(customJson(), nullptr);
        const DeploymentSettings defaults;
        // Chosen by the field name without its group, which works because no two groups in the
        // table share a name. A row for a new field needs its own branch here, or the expected
        // settings keep the custom value and the comparison fails.
        if (field == u"apiKey"_s) {
            expected.cloudProject.apiKey = defaults.cloudProject.apiKey;
        } else if (field == u"functionsRegion"_s) {
            expected.functionsRegion = defaults.functionsRegion;
        } else if (field == u"streamingHost"_s) {
            expected.videoService.streamingHost = defaults.videoService.streamingHost;
        } else if (field == u"uploadHost"_s) {
            expected.videoService.uploadHost = defaults.videoService.uploadHost;
        } else if (field == u"updateManifestHost"_s) {
            expected.updateManifestHost = defaults.updateManifestHost;
        } else if (field == u"updateManifestPath"_s) {
            expected.updateManifestPath = defaults.updateManifestPath;
        } else if (field == u"webAppAddress"_s) {
            expected.webAppAddress = defaults.webAppAddress;
        } else if (field == u"googleClientId"_s) {
            expected.signIn.googleClientId = defaults.signIn.googleClientId;
        }
        // Whole settings are compared, so a bad field that disturbed a neighbour would show up
        // here.
        EXPECT_EQ(settings, expected);
    }
}

TEST_F(DeploymentSettingsTest, MissingUnknownAndMisshapenPartsAreReported)
{
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    QJsonObject json = customJson();
    // Three faults of different kinds, each worth exactly one line: a field taken out, a group
    // replaced by plain text, and a name that the settings do not know.
    json.remove(u"footerSiteAddress"_s);
    json.insert(u"videoService"_s, u"stream.example.com"_s);
    json.insert(u"googleClientSecret"_s, u"do-not-keep-me"_s);
    writeFile(settingsPath(), QJsonDocument(json).toJson());
    const QByteArray before = fileBytes(settingsPath());

    LogCapture log;
    const DeploymentSettings settings = DeploymentSettings::load(settingsPath()).value();
    // load() puts the tag and the path in front of each problem; fromJson() hands back the bare
    // text.
    const QString prefix = u"[DeploymentSettings] "_s + settingsPath() + u": "_s;
    EXPECT_TRUE(log.lines().contains(prefix + u"\"footerSiteAddress\" is missing; using the default"_s))
        << log.lines().join(u'\n').toStdString();
    // One line covers the whole group. The fields inside it are not reported as missing one by
    // one, as the count of three below confirms.
    EXPECT_TRUE(
        log.lines().contains(prefix + u"\"videoService\" is not an object; using the defaults of its fields"_s));
    // contains() on a string list matches whole lines, so this also shows that the log gives the
    // name of the unknown field and not its value.
    EXPECT_TRUE(log.lines().contains(prefix + u"\"googleClientSecret\" is not a known field and is ignored"_s));
    EXPECT_EQ(log.lines().size(), 3);
    // Nothing of the misshapen group is used, while the other groups keep their custom values, as
    // the next check shows.
    EXPECT_EQ(settings.videoService, DeploymentSettings::VideoService());
    EXPECT_EQ(settings.cloudProject.projectId, u"coach-prod"_s);
    EXPECT_EQ(fileBytes(settingsPath()), before); // the user's file is never rewritten
}

TEST_F(DeploymentSettingsTest, UnreadableFilesGiveTheDefaultsAndStayUntouched)
{
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    // Three ways to hold no settings: JSON cut off in the middle, valid JSON that is an array and
    // not an object, and a file of no bytes, which is not valid JSON either.
    const struct {
        QByteArray content;
        const char* logged;
    } cases[] = {
        {"{ \"functionsRegion\": \"europe-west1\", ", "is not valid JSON"},
        {"[1, 2, 3]", "does not hold a JSON object"},
        {"", "is not valid JSON"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.logged);
        writeFile(settingsPath(), item.content);
        LogCapture log;
        // The optional must hold a value: an unreadable file still lets the start go on with the
        // defaults, unlike a bad backend field.
        EXPECT_EQ(DeploymentSettings::load(settingsPath()), DeploymentSettings::defaults());
        // Guards the calls to first() below, and shows that the fields are not reported as missing
        // on top of this.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().contains(QString::fromLatin1(item.logged))) << log.lines().first().toStdString();
        EXPECT_TRUE(log.lines().first().endsWith(u"; using the defaults"_s));
        EXPECT_EQ(fileBytes(settingsPath()), item.content);
    }

    // A folder where the file should be.
    const QString folderPath = m_dir.filePath(u"folder.json"_s);
    // Creates a folder with the name of a settings file; the path exists, so this is not the
    // first-start case, but there is nothing to read.
    QDir().mkpath(folderPath);
    LogCapture log;
    EXPECT_EQ(DeploymentSettings::load(folderPath), DeploymentSettings::defaults());
    ASSERT_EQ(log.lines().size(), 1);
    // Checks the beginning only, which leaves the rest of the message open.
    EXPECT_TRUE(log.lines().first().startsWith(u"[DeploymentSettings] Cannot read "_s));
}

// The backend fields: absent, the embedded backend; a team server's https address with the
// certificate file it names read (relative to the settings' folder, or absolute); anything else
// stops the start with one line naming the settings file and the field, since no default can
// stand in for the server the installation was meant for.
TEST_F(DeploymentSettingsTest, TheBackendFieldsChooseTheBackendOrStopTheStart)
{
    QString reason;
    const testing_support::TestCertificate& team = testing_support::selfSignedCertificate(u"team"_s, &reason);
    ASSERT_FALSE(team.certificatePath.isEmpty()) << reason.toStdString();
    const QString folder = QFileInfo(settingsPath()).absolutePath();
    // Creates the settings folder as well as "certs" inside it, so the files written next to the
    // settings have a place.
    ASSERT_TRUE(QDir().mkpath(folder + u"/certs"_s));
    ASSERT_TRUE(QFile::copy(team.certificatePath, folder + u"/certs/team.pem"_s));
    // Has the right markers around a body that cannot be decoded, so looking for the BEGIN line
    // alone would not be enough to reject it.
    writeFile(folder + u"/garbage.pem"_s, "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    const QByteArray pem = fileBytes(team.certificatePath);
    // The error text starts with the path alone, without the tag that lines in the log carry.
    const QString prefix = settingsPath() + u": "_s;

    // A row has either an expected backend or an expected error, and an empty error means that the
    // load must succeed. The embedded row names a certificate file that does not exist, so it
    // passes only if that file is not needed. The server row without a certificate must load with
    // an empty PEM. An empty backend text is an error, although an absent backend field means
    // embedded.
    const struct {
        const char* name;
        QJsonObject fields;      // added to a complete file
        QStringList removed;     // taken out of it
        QString backend;         // the answer's, when it loads
        QByteArray certificate;  // the answer's PEM, when it loads
        QString error;           // the line, when it does not
    } cases[] = {
        {"absent", {}, {u"backend"_s, u"backendCertificate"_s}, u"embedded"_s, {}, {}},
        {"embedded, a certificate not read", {{u"backend"_s, u"embedded"_s}, {u"backendCertificate"_s, u"none.pem"_s}},
         {}, u"embedded"_s, {}, {}},
        {"server, system authorities", {{u"backend"_s, u"https://teams.example.org"_s}}, {},
         u"https://teams.example.org"_s, {}, {}},
        {"server, relative certificate",
         {{u"backend"_s, u"https://127.0.0.1:8443/films"_s}, {u"backendCertificate"_s, u"certs/team.pem"_s}}, {},
         u"https://127.0.0.1:8443/films"_s, pem, {}},
        {"server, absolute certificate",
         {{u"backend"_s, u"https://teams.example.org"_s}, {u"backendCertificate"_s, team.certificatePath}}, {},
         u"https://teams.example.org"_s, pem, {}},
        {"plain http", {{u"backend"_s, u"http://teams.example.org"_s}}, {}, {}, {},
         prefix + uR"("backend" is neither "embedded" nor an https address: "http://teams.example.org")"_s},
        {"no scheme", {{u"backend"_s, u"teams.example.org"_s}}, {}, {}, {},
         prefix + uR"("backend" is neither "embedded" nor an https address: "teams.example.org")"_s},
        {"user in the address", {{u"backend"_s, u"https://coach@teams.example.org"_s}}, {}, {}, {},
         prefix + uR"("backend" is neither "embedded" nor an https address: "https://coach@teams.example.org")"_s},
        {"empty", {{u"backend"_s, QString()}}, {}, {}, {},
         prefix + uR"("backend" is neither "embedded" nor an https address: "")"_s},
        {"not text", {{u"backend"_s, 443}}, {}, {}, {}, prefix + uR"("backend" is not text)"_s},
        {"certificate missing",
         {{u"backend"_s, u"https://teams.example.org"_s}, {u"backendCertificate"_s, u"certs/missing.pem"_s}}, {}, {}, {},
         prefix + uR"("backendCertificate" names )"_s + folder
             + u"/certs/missing.pem, which cannot be read (No such file or directory)"_s},
        {"certificate a folder",
         {{u"backend"_s, u"https://teams.example.org"_s}, {u"backendCertificate"_s, u"certs"_s}}, {}, {}, {},
         prefix + uR"("backendCertificate" names )"_s + folder + u"/certs, which cannot be read (not a file)"_s},
        {"certificate not PEM",
         {{u"backend"_s, u"https://teams.example.org"_s}, {u"backendCertificate"_s, u"garbage.pem"_s}}, {}, {}, {},
         prefix + uR"("backendCertificate" names )"_s + folder + u"/garbage.pem, which holds no PEM certificate"_s},
        {"certificate not text", {{u"backend"_s, u"https://teams.example.org"_s}, {u"backendCertificate"_s, true}}, {},
         {}, {}, prefix + uR"("backendCertificate" is not text)"_s},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        QJsonObject json = customJson();
        // insert() replaces a value that customJson() already holds, so each row states only what
        // differs from the complete file.
        for (auto it = item.fields.begin(); it != item.fields.end(); ++it) {
            json.insert(it.key(), it.value());
        }
        for (const QString& name : item.removed) {
            json.remove(name);
        }
        writeFile(settingsPath(), QJsonDocument(json).toJson());

        LogCapture log;
        QString error;
        const std::optional<DeploymentSettings> settings = DeploymentSettings::load(settingsPath(), &error);
        // Holds for rows that fail as well: a backend problem is handed back through the error
        // text and not logged. It also means that absent backend fields raise no "is missing"
        // line, unlike footerSiteAddress in the test above.
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        // A row that expects an error must give no settings, not even defaults, and there is then
        // nothing more to examine.
        if (!item.error.isEmpty()) {
            EXPECT_FALSE(settings.has_value());
            EXPECT_EQ(error, item.error);
            continue;
        }
        ASSERT_TRUE(settings.has_value()) << error.toStdString();
        EXPECT_EQ(settings->backend, item.backend);
        EXPECT_EQ(settings->usesTeamServer(), item.backend != u"embedded"_s);
        EXPECT_EQ(settings->teamServerAddress(), settings->usesTeamServer() ? QUrl(item.backend) : QUrl());
        // Expects the bytes of the certificate file unchanged, whether the path was relative or
        // absolute, and nothing for rows that use no certificate.
        EXPECT_EQ(settings->backendCertificatePem, item.certificate);
        EXPECT_EQ(settings->cloudProject.projectId, u"coach-prod"_s); // the rest is read as ever
    }
}

TEST_F(DeploymentSettingsTest, NewerFormatIsReadForTheFieldsItKnows)
{
    QJsonObject json = customJson();
    // One above the version that this application writes; all else in the object stays valid.
    json.insert(u"formatVersion"_s, 2);
    QStringList problems;
    const DeploymentSettings settings = DeploymentSettings::fromJson(json, &problems);
    // The single problem is a notice and not a fallback: it lacks the "; using the default"
    // ending, and the custom region below is still read.
    EXPECT_EQ(problems, QStringList{u"\"formatVersion\" 2 is newer than this application's 1; reading the fields it knows"_s});
    EXPECT_EQ(settings.functionsRegion, u"europe-west1"_s);
}

// Needs no fixture, since the test only compares names and opens no file in the real configuration
// folder.
TEST(DeploymentSettingsDefaults, DefaultPathIsInTheApplicationConfigFolder)
{
    const QString path = DeploymentSettings::defaultPath();
    // The expected folder is asked of Qt, because it depends on the platform, the user and the
    // application name. Both sides go through absolutePath(), so they are compared in the same
    // form.
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), u"deployment.json"_s);
}

} // namespace
