// gridwright-server: the team server. Started with its JSON configuration file
// (server_config.h); prints its address once it serves; SIGTERM or SIGINT end it after the
// requests in flight (at most 10 s). Any fault of the configuration, the certificate, the key or
// the database ends it at start with exit status 2 and one line naming what is wrong.

#include "server_config.h"
#include "team_server.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <chrono>
#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kExitBadStart = 2;
constexpr std::chrono::milliseconds kStopGrace{10'000};

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

int refuseStart(const QString& line)
{
    std::fprintf(stderr, "gridwright-server: %s\n", line.toLocal8Bit().constData());
    return kExitBadStart;
}

void printLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3 || arguments.at(1) != u"--config"_s) {
        return refuseStart(u"usage: gridwright-server --config <file>"_s);
    }
    QString error;
    std::optional<server::ServerConfig> config = server::ServerConfig::load(arguments.at(2), &error);
    if (!config) {
        return refuseStart(error);
    }

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return refuseStart(u"cannot watch for signalWatch"_s);
    }
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    server::TeamServer::Options options;
    options.config = std::move(*config);
    // Access tokens are those of the server's own sessions (made on its database).
    std::unique_ptr<server::TeamServer> team = server::TeamServer::start(std::move(options), &error);
    if (!team) {
        return refuseStart(error);
    }

    QSocketNotifier signalWatch(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &application, [&team, &signalWatch] {
        signalWatch.setEnabled(false);
        printLine(u"gridwright-server: stopping"_s);
        team->drainAndStop(kStopGrace);
        team.reset();
        QCoreApplication::quit();
    });
    printLine(u"gridwright-server: serving %1"_s.arg(team->address().toString()));
    const int status = application.exec();
    printLine(u"gridwright-server: stopped"_s);
    return status;
}
