// Gives an account of a seeded data folder a flag playbook of many plays (20 players and 10 routes
// each, as the benchmarks' plays), stored as the application stores it, for trying large books by
// hand. A developer tool: not installed, not a test.
//
// Usage (with the application closed):
//   seed_big_playbook --data-home DIR --email EMAIL --password PW [--plays N]
// DIR is the XDG_DATA_HOME the data folder was seeded for; the account's flag book, which must be
// empty, gets N plays (20,000 unless told).

#include <bench/support/bench_book.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/preferences/sqlite_preferences_store.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<QString> uidOf(platform::CloudApp& app, QString email, QString password)
{
    const platform::UserCredential credential = co_await app.auth().signInWithEmailAndPassword(email, password);
    co_await app.auth().signOut();
    co_return credential.user.uid;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"Gridwright"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Gives an account of a seeded data folder a large flag playbook"_s);
    parser.addHelpOption();
    const QCommandLineOption dataHome(u"data-home"_s, u"The XDG_DATA_HOME the folder was seeded for."_s, u"DIR"_s);
    const QCommandLineOption email(u"email"_s, u"The account's email."_s, u"EMAIL"_s);
    const QCommandLineOption password(u"password"_s, u"The account's password."_s, u"PW"_s);
    const QCommandLineOption plays(u"plays"_s, u"How many plays."_s, u"N"_s, u"20000"_s);
    parser.addOptions({dataHome, email, password, plays});
    parser.process(application);
    if (!parser.isSet(dataHome) || !parser.isSet(email) || !parser.isSet(password)) {
        std::fprintf(stderr, "seed_big_playbook: --data-home, --email and --password are required\n");
        return 2;
    }
    bool isNumber = false;
    const int count = parser.value(plays).toInt(&isNumber);
    if (!isNumber || count < 1) {
        std::fprintf(stderr, "seed_big_playbook: --plays needs a positive number\n");
        return 2;
    }
    const QString dataDirectory = QDir(parser.value(dataHome)).absoluteFilePath(u"Gridwright"_s);
    platform::CloudApp::Options options;
    options.dataDirectory = dataDirectory;
    options.useDefaultSettings = true;
    QString error;
    std::unique_ptr<platform::CloudApp> app = platform::CloudApp::create(options, &error);
    if (!app) {
        std::fprintf(stderr, "seed_big_playbook: the backend did not open: %s\n", qPrintable(error));
        return 1;
    }
    QString uid;
    try {
        uid = QCoro::waitFor(uidOf(*app, parser.value(email), parser.value(password)));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "seed_big_playbook: cannot sign in: %s\n", failure.what());
        return 1;
    }
    app.reset();

    platform::SqlitePreferencesStore store(dataDirectory + u"/preferences.sqlite"_s);
    const QString key = u"plays_"_s + uid;
    if (QCoro::waitFor(store.value(key)).has_value()) {
        std::fprintf(stderr, "seed_big_playbook: %s already has a flag book (nothing was changed)\n",
                     qPrintable(parser.value(email)));
        return 2;
    }
    QList<platform::PreferenceChange> changes;
    changes.append(platform::PreferenceChange::ofList(key, bench_book::bookElementsOf(count)));
    QCoro::waitFor(store.writeBatch(std::move(changes)));
    std::printf("%s has a flag book of %d plays\n", qPrintable(parser.value(email)), count);
    return 0;
}
