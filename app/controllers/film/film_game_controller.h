#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/cloud_clip.h>
#include <app/models/film/game.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FilmClipsService;
class TeamService;

// A game's clips without their widgets: the live list of the game's clips by play number, the
// unit filters, "Play all" and who may add clips to reels.
//
// The subscription starts when the controller is made and ends with it; each value replaces the
// list, a stream failure turns the body into "Couldn't load this game's clips.". Units toggle in
// and out of the selection; with none selected (or all three) every clip is listed. "Play all"
// is offered while a listed clip is ready and opens the player on the listed clips at the first
// ready one. Adding to a reel is offered to editors of the game's team only (reels are edited
// by editors); until the viewer's membership is read it is not offered.
class FilmGameController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        FilmClipsService* clips = nullptr;
        TeamService* teams = nullptr;
    };
    enum class Body { loading, failed, empty, list };

    static constexpr char16_t kLoadFailed[] = u"Couldn't load this game's clips.";

    FilmGameController(Dependencies dependencies, Game game, QString teamId, QObject* parent = nullptr);
    ~FilmGameController() override;

    const Game& game() const { return m_game; }
    const QString& teamId() const { return m_teamId; }
    Body body() const;
    // The listed clips: the game's clips of the selected units.
    QList<CloudClip> listed() const;
    // The text of an empty list.
    QString emptyText() const;
    bool isUnitSelected(const QString& code) const { return m_units.contains(code); }
    void toggleUnit(const QString& code);
    // The listed clip "Play all" starts at; none when no listed clip is ready.
    std::optional<int> playAllStart() const;
    void playAll();
    // Opens the player on the listed clips at `index` (only a ready clip opens).
    void openClip(int index);
    bool canAddToReel() const { return m_editor; }

signals:
    void stateChanged();
    // The player is to open on these clips at this index.
    void playerRequested(const QList<CloudClip>& clips, int index);

private:
    static QCoro::Task<void> readMembership(QPointer<FilmGameController> self, TeamService* teams, QString teamId);

    FilmClipsService* m_clips;
    Game m_game;
    QString m_teamId;
    std::optional<QList<CloudClip>> m_all;
    bool m_failed = false;
    bool m_editor = false;
    QSet<QString> m_units;
    FilmSubscription m_subscription;
};
