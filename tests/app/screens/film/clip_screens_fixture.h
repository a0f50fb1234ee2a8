/*
 * Fills a fake cloud and this device's preferences with the accounts, team, games, clips and plays
 * that screen tests read. SetUp makes the accounts and the team; a test then seeds its own games,
 * clips and plays and calls signInAndStart last, so the window starts on finished data. Writes go
 * through the privileged store, which lets them work while nobody is signed in.
 */
#pragma once

#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <tests/app/support/app_window_fixture.h>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>

// Team T1 ("Hawks") with an owner, a coach and a player, the coach's and the player's chosen team;
// games, clips and the signed-in user's flag playbook written as the backend and the device keep
// them, for the screens that list a playbook play's clips.
class ClipScreensFixture : public AppWindowFixture {
protected:
    // The defaults describe a ready offensive clip, so {"a", "g1", 1, "p1"} is enough. An empty
    // playId stands for a clip linked to no play.
    struct ClipSpec {
        QString id;
        QString gameId;
        qint64 number = 1;
        QString playId;
        QString status = QStringLiteral("ready");
        QString unit = QStringLiteral("O");
    };

    void SetUp() override
    {
        // The short name is both the key in m_uids and the first part of the e-mail address, so
        // uid("coach") and signInAndStart("coach") mean the same account.
        for (const char* name : {"player", "coach", "owner"}) {
            m_uids.insert(QString::fromLatin1(name),
                          cloud.signUp(QString::fromLatin1(name) + QStringLiteral("@example.com")));
        }
        cloud.signOut();
        seed(QStringLiteral("teams/T1"), {{QStringLiteral("ownerId"), uid("owner")}, {QStringLiteral("name"), QStringLiteral("Hawks")}});
        // The owner gets no member document: the link is ownerId on the team and filmTeamId on the
        // user.
        for (const char* name : {"coach", "player"}) {
            seed(QStringLiteral("teams/T1/members/") + uid(name),
                 {{QStringLiteral("uid"), uid(name)}, {QStringLiteral("role"), QString::fromLatin1(name)}});
            seed(QStringLiteral("users/") + uid(name), {{QStringLiteral("activeFilmTeamId"), QStringLiteral("T1")}});
        }
        seed(QStringLiteral("users/") + uid("owner"), {{QStringLiteral("filmTeamId"), QStringLiteral("T1")}});
    }

    // An unknown name gives an empty id, so use only the names that SetUp signs up.
    QString uid(const char* name) const { return m_uids.value(QString::fromLatin1(name)); }

    void seed(const QString& path, const QVariantMap& data)
    {
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(path).set(data))) << path.toStdString();
    }

    void seedGame(const QString& id, const QString& mode)
    {
        seed(QStringLiteral("teams/T1/games/") + id,
             {{QStringLiteral("teamId"), QStringLiteral("T1")},
              {QStringLiteral("mode"), mode},
              {QStringLiteral("opponent"), QStringLiteral("Eagles")},
              {QStringLiteral("createdAt"), QVariant::fromValue(platform::Timestamp::fromMSecs(1000))}});
    }

    void seedClip(const ClipSpec& spec)
    {
        // The creation time follows the play number: clip 2 gets 1002 ms.
        QVariantMap data{{QStringLiteral("teamId"), QStringLiteral("T1")},
                         {QStringLiteral("gameId"), spec.gameId},
                         {QStringLiteral("season"), QStringLiteral("2026")},
                         {QStringLiteral("opponent"), QStringLiteral("Eagles")},
                         {QStringLiteral("unit"), spec.unit},
                         {QStringLiteral("tags"), QStringList()},
                         {QStringLiteral("playNumber"), spec.number},
                         {QStringLiteral("status"), spec.status},
                         {QStringLiteral("createdAt"), QVariant::fromValue(platform::Timestamp::fromMSecs(1000 + spec.number))}};
        // The field is left out, not stored empty.
        if (!spec.playId.isEmpty()) {
            data.insert(QStringLiteral("playId"), spec.playId);
        }
        // Only a ready clip has something to play: clip a gets "pb-a", a processing one gets no
        // such field.
        if (spec.status == QStringLiteral("ready")) {
            data.insert(QStringLiteral("muxPlaybackId"), QString(QStringLiteral("pb-") + spec.id));
        }
        // Seeding the same id again replaces the clip. The game is not checked, so a clip can lie
        // under a game that was never seeded.
        seed(QStringLiteral("teams/T1/games/") + spec.gameId + QStringLiteral("/clips/") + spec.id, data);
    }

    static Play namedPlay(const QString& id, const QString& name)
    {
        Play play(id, LocalDateTime::fromLocal(QDate(2026, 1, 5), QTime(9, 0)));
        play.name = name;
        return play;
    }

    // The flag playbook of `who` on this device, read when the window starts.
    void keepFlagPlays(const char* who, const QList<Play>& plays)
    {
        // The user's id is part of the key, so plays kept for the coach are not the player's.
        preferences.put(QStringLiteral("plays_") + uid(who), QString::fromUtf8(encodeJsonList(plays)));
    }

    void signInAndStart(const char* who)
    {
        cloud.signIn(QString::fromLatin1(who) + QStringLiteral("@example.com"));
        startApp();
    }

    QHash<QString, QString> m_uids;
};
