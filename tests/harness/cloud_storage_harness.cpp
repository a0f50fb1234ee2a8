// A window with the cloud storage tab of a data folder's team, for looking at it by hand (under
// Xvfb or on a desktop) before the film room places it: it opens the backend on the folder, signs
// in, finds the user's active team as the film room does and shows the tab under the film dark
// theme. Rename and delete act on the folder for real. It is no test and runs until its window
// closes.
//
// Usage (a folder made by seed_data_folder):
//   cloud_storage_harness --data-home DIR --email owner@gridwright.test --password PW

#include <app/models/film/resolved_team.h>
#include <app/navigation/navigator.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/film/cloud_storage_tab.h>
#include <app/widgets/transient_message_host.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<std::optional<ResolvedTeam>> signInAndResolve(platform::CloudApp& app, TeamService& teams, QString email,
                                                           QString password)
{
    try {
        co_await app.auth().signInWithEmailAndPassword(email, password);
        co_return co_await teams.resolveActiveTeam();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cloud_storage_harness: %s\n", error.what());
        co_return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Gridwright"_s);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dataHome(u"data-home"_s, u"What XDG_DATA_HOME is for the application."_s, u"DIR"_s);
    const QCommandLineOption email(u"email"_s, u"Who signs in."_s, u"EMAIL"_s);
    const QCommandLineOption password(u"password"_s, u"Their password."_s, u"PW"_s);
    parser.addOptions({dataHome, email, password});
    parser.process(application);
    if (!parser.isSet(dataHome) || !parser.isSet(email) || !parser.isSet(password)) {
        std::fprintf(stderr, "cloud_storage_harness: --data-home, --email and --password are required\n");
        return 2;
    }
    platform::CloudApp::Options options;
    options.dataDirectory = QDir(parser.value(dataHome)).absoluteFilePath(u"Gridwright"_s);
    options.useDefaultSettings = true;
    QString error;
    std::unique_ptr<platform::CloudApp> app = platform::CloudApp::create(options, &error);
    if (!app) {
        std::fprintf(stderr, "cloud_storage_harness: the backend did not open: %s\n", qPrintable(error));
        return 1;
    }
    FilmService film(*app);
    TeamService teams(*app);
    const std::optional<ResolvedTeam> team =
        QCoro::waitFor(signInAndResolve(*app, teams, parser.value(email), parser.value(password)));
    if (!team) {
        return 1;
    }
    std::printf("Team %s (%s), role %s\n", qPrintable(team->teamName), qPrintable(team->teamId), qPrintable(team->role));
    std::fflush(stdout);

    QWidget window;
    window.setWindowTitle(u"Cloud storage — "_s + team->teamName);
    window.resize(1280, 800);
    AppTheme::applyTo(&window, Brightness::dark);
    auto* navigator = new Navigator(&window);
    navigator->setGeometry(window.rect());
    new TransientMessageHost(&window);
    CloudStorageTab::Options tabOptions;
    tabOptions.recovery = team->isOwn ? StorageRecovery::offered : StorageRecovery::hidden;
    auto* tab = new CloudStorageTab(film, teams, team->teamId, tabOptions);
    navigator->setRootPage(new FilmDarkTheme(tab));
    window.show();
    const int result = QApplication::exec();
    delete navigator;
    return result;
}
