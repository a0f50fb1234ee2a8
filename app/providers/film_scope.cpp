/*
 * Makes the film, team and call-sheet services on first request and hands the same instances to
 * later callers until the signed-in user changes. The getters of the film parts go through
 * films(), so asking for one part makes the whole set. The constructor takes the current user and
 * then follows the auth service's signal; followUser() drops the three held services when the uid
 * differs, and the next getter builds new ones. Dropping releases this object's share alone: a
 * pointer that a caller still holds keeps its service alive.
 */
#include "film_scope.h"

#include <app/providers/provider_registry.h>
#include <app/services/call_sheet_service.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>

namespace {

std::optional<QString> uidOf(const std::optional<platform::AuthUser>& user)
{
    // An empty uid counts as nobody signed in, so in followUser() it compares equal to a missing
    // user.
    return user && !user->uid.isEmpty() ? std::optional<QString>(user->uid) : std::nullopt;
}

} // namespace

FilmScope::FilmScope(platform::CloudApp& app, QObject* parent)
    : QObject(parent), m_app(&app), m_uid(uidOf(app.auth().currentUser()))
{
    connect(&app.auth(), &platform::AuthService::authStateChanged, this,
            [this](const std::optional<platform::AuthUser>& user) { followUser(uidOf(user)); });
}

FilmScope::~FilmScope() = default;

FilmScope* FilmScope::of(const QObject* view)
{
    return ProviderRegistry::of(view) != nullptr ? ProviderRegistry::lookup<FilmScope>(view) : nullptr;
}

void FilmScope::followUser(const std::optional<QString>& uid)
{
    // A signal that repeats the same user must not drop the services, or screens opened later
    // would no longer share with the open ones.
    if (uid == m_uid) {
        return;
    }
    m_uid = uid;
    m_films.reset();
    m_teams.reset();
    m_callSheets.reset();
}

std::shared_ptr<FilmService> FilmScope::films()
{
    if (!m_films && m_app) {
        m_films = std::make_shared<FilmService>(*m_app);
    }
    return m_films;
}

namespace {

// The part of the set, sharing the set's ownership; null without a set.
template <typename Part>
std::shared_ptr<Part> partOf(const std::shared_ptr<FilmService>& films, Part& (FilmService::*part)())
{
    return films ? std::shared_ptr<Part>(films, &((*films).*part)()) : nullptr;
}

} // namespace

std::shared_ptr<FilmGamesService> FilmScope::games()
{
    return partOf(films(), &FilmService::games);
}

std::shared_ptr<FilmCutsService> FilmScope::cuts()
{
    return partOf(films(), &FilmService::cuts);
}

std::shared_ptr<FilmDrawingsService> FilmScope::drawings()
{
    return partOf(films(), &FilmService::drawings);
}

std::shared_ptr<FilmTapesService> FilmScope::tapes()
{
    return partOf(films(), &FilmService::tapes);
}

std::shared_ptr<FilmClipsService> FilmScope::clips()
{
    return partOf(films(), &FilmService::clips);
}

std::shared_ptr<FilmWatchService> FilmScope::watch()
{
    return partOf(films(), &FilmService::watch);
}

std::shared_ptr<FilmPlaybackService> FilmScope::playback()
{
    return partOf(films(), &FilmService::playback);
}

std::shared_ptr<TeamService> FilmScope::teams()
{
    if (!m_teams && m_app) {
        m_teams = std::make_shared<TeamService>(*m_app);
    }
    return m_teams;
}

std::shared_ptr<CallSheetService> FilmScope::callSheets()
{
    if (!m_callSheets && m_app) {
        m_callSheets = std::make_shared<CallSheetService>(*m_app);
    }
    return m_callSheets;
}
