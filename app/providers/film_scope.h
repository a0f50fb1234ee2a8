#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace platform {
class CloudApp;
} // namespace platform

class CallSheetService;
class FilmClipsService;
class FilmCutsService;
class FilmDrawingsService;
class FilmGamesService;
class FilmPlaybackService;
class FilmService;
class FilmTapesService;
class FilmWatchService;
class TeamService;

// The one owner of the film room's services for the window: the film services (games, cuts,
// drawings, tapes, clips and reels, watch, playback tokens), the team service and the call-sheet
// service, on the window's cloud app. The registry makes it on its first lookup; every film and
// call-sheet screen takes the services it needs from it as typed std::shared_ptr's, and a flow
// that outlives its screen keeps what it copied until it ends.
//
// The services are made on first use and shared by every screen of the signed-in user, so that
// they share one playback token cache. When a different user signs in (or everybody signs out),
// the scope lets go of them and makes new ones on the next request: a token of one user never
// serves another. Screens still holding the old ones keep them until they close.
//
// Each part is handed out with std::shared_ptr's aliasing constructor: it keeps the whole set it
// belongs to alive.
class FilmScope : public QObject {
    Q_OBJECT
public:
    explicit FilmScope(platform::CloudApp& app, QObject* parent = nullptr);
    ~FilmScope() override;

    // The scope of the window the view lives in; null outside an application window (no
    // provider registry).
    static FilmScope* of(const QObject* view);

    // Each is null once the cloud app is gone.
    std::shared_ptr<FilmService> films();
    std::shared_ptr<FilmGamesService> games();
    std::shared_ptr<FilmCutsService> cuts();
    std::shared_ptr<FilmDrawingsService> drawings();
    std::shared_ptr<FilmTapesService> tapes();
    std::shared_ptr<FilmClipsService> clips();
    std::shared_ptr<FilmWatchService> watch();
    std::shared_ptr<FilmPlaybackService> playback();
    std::shared_ptr<TeamService> teams();
    std::shared_ptr<CallSheetService> callSheets();

private:
    void followUser(const std::optional<QString>& uid);

    QPointer<platform::CloudApp> m_app;
    // Whose services these are: the user signed in when the scope was made or last changed hands.
    std::optional<QString> m_uid;
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    std::shared_ptr<CallSheetService> m_callSheets;
};
