#pragma once

#include <app/controllers/screen_prompts.h>
#include <tests/app/services/film_team_fixture.h>

#include <platform/functions/function_dispatcher.h>

#include <QAction>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

// The film team of FilmTeamFixture as the film room meets it: the owner's own team is T1, and the
// coach and the player have T1 as their chosen team. Games, videos and tapes are written as the
// backend would store them.
class FilmRoomFixture : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        seed(QStringLiteral("users/") + uid("owner"), {{QStringLiteral("filmTeamId"), QStringLiteral("T1")}});
        for (const char* name : {"coach", "player"}) {
            seed(QStringLiteral("users/") + uid(name), {{QStringLiteral("activeFilmTeamId"), QStringLiteral("T1")}});
        }
        // Covers: every still of team T1 is signed with the same token.
        app().functionDispatcher().registerFunction(QStringLiteral("getFilmPlaybackToken"), answerToken);
    }

    // The backend's answer to "ensureFilmTeam" naming the team.
    static QCoro::Task<QVariantMap> answerTeam(QString teamId)
    {
        co_return QVariantMap{{QStringLiteral("teamId"), teamId}};
    }

    static QCoro::Task<QVariantMap> answerToken(QVariantMap, platform::Caller)
    {
        co_return QVariantMap{{QStringLiteral("token"), QStringLiteral("tok")}};
    }

    // A game of team T1, created `ms` after the epoch (newer games come first).
    void seedGame(const QString& id, const QString& mode, const QString& opponent, qint64 ms, const QString& week = {},
                  const QString& season = {})
    {
        seed(QStringLiteral("teams/T1/games/") + id, {{QStringLiteral("teamId"), QStringLiteral("T1")},
                                          {QStringLiteral("mode"), mode},
                                          {QStringLiteral("opponent"), opponent},
                                          {QStringLiteral("week"), week},
                                          {QStringLiteral("season"), season},
                                          {QStringLiteral("createdAt"), timestampAt(ms)}});
    }
    void seedVideo(const QString& id, const QString& gameId, const QString& status)
    {
        seed(QStringLiteral("teams/T1/videos/") + id, {{QStringLiteral("teamId"), QStringLiteral("T1")},
                                           {QStringLiteral("gameId"), gameId},
                                           {QStringLiteral("gameIds"), QVariantList{gameId}},
                                           {QStringLiteral("status"), status},
                                           {QStringLiteral("assetType"), QStringLiteral("game")},
                                           {QStringLiteral("muxPlaybackId"), QString(QStringLiteral("pb-") + id)},
                                           {QStringLiteral("createdAt"), timestampAt(1000)}});
    }
    void seedPublishedTape(const QString& id, const QString& title, qint64 publishedMs)
    {
        seed(QStringLiteral("filmTapes/") + id, {{QStringLiteral("teamId"), QStringLiteral("T1")},
                                     {QStringLiteral("title"), title},
                                     {QStringLiteral("cutIds"), QVariantList{QStringLiteral("c1")}},
                                     {QStringLiteral("published"), true},
                                     {QStringLiteral("publishedAt"), timestampAt(publishedMs)},
                                     {QStringLiteral("updatedAt"), timestampAt(publishedMs)}});
    }
};

// Answers every confirmation as the test says and records the questions.
class ScriptedFilmRoomPrompts : public ScreenPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        asked.append(prompt);
        co_return answer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }

    bool answer = true;
    QList<ConfirmPrompt> asked;
};
