/*
 * Seeds clips and reels as stored documents, reads them back, and answers the questions of the
 * reels list. Tests name a reel's contents with "gameId:clipId" keys; the helpers turn these into
 * maps for storing, into PlaylistItem values, and back into keys after a read. The scripted
 * prompts are set before the code under test asks, and their records are read afterwards.
 */
#pragma once

#include <tests/app/controllers/film/film_room_fixture.h>

#include <app/controllers/film/playlists_prompts.h>
#include <app/models/film/playlist.h>

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Team T1 of FilmRoomFixture with clips under its games and reels that name them.
class ReelsFixture : public FilmRoomFixture {
protected:
    // A clip of game `gameId` as the backend stores it; without `playbackId` it is not ready.
    void seedClip(const QString& gameId, const QString& clipId, int playNumber, const QString& unit = QStringLiteral("O"),
                  const QStringList& tags = {}, const QString& playbackId = QStringLiteral("pb"))
    {
        // An empty playbackId gives status "processing" and no playback field, any other gives
        // "ready". The play number also feeds createdAt, so it takes part in any ordering by time.
        QVariantMap data{{QStringLiteral("teamId"), QStringLiteral("T1")},
                         {QStringLiteral("gameId"), gameId},
                         {QStringLiteral("playNumber"), playNumber},
                         {QStringLiteral("unit"), unit},
                         {QStringLiteral("tags"), QVariant(tags)},
                         {QStringLiteral("season"), QStringLiteral("2025")},
                         {QStringLiteral("status"), playbackId.isEmpty() ? QStringLiteral("processing") : QStringLiteral("ready")},
                         {QStringLiteral("createdAt"), timestampAt(playNumber)}};
        if (!playbackId.isEmpty()) {
            // The clip id is appended to keep playback ids distinct: "pb" and clip "c1" give
            // "pb-c1".
            data.insert(QStringLiteral("muxPlaybackId"), QString(playbackId + QStringLiteral("-") + clipId));
        }
        seed(QStringLiteral("teams/T1/games/") + gameId + QStringLiteral("/clips/") + clipId, data);
    }

    // "gameId:clipId" pairs.
    static QVariantList itemMaps(const QStringList& keys)
    {
        QVariantList items;
        for (const QString& key : keys) {
            // The key is split at its first colon: "g1:c1" gives g1 and c1. Further colons stay in
            // the clip id, and a key without one gives an empty clip id.
            items.append(QVariantMap{{QStringLiteral("gameId"), key.section(u':', 0, 0)},
                                     {QStringLiteral("clipId"), key.section(u':', 1)}});
        }
        return items;
    }
    // Splits keys the same way as itemMaps, so both forms of one list agree.
    static QList<PlaylistItem> items(const QStringList& keys)
    {
        QList<PlaylistItem> list;
        for (const QString& key : keys) {
            list.append(PlaylistItem{key.section(u':', 0, 0), key.section(u':', 1)});
        }
        return list;
    }

    void seedReel(const QString& id, const QString& name, const QStringList& keys, qint64 createdMs = 1000,
                  const QString& mode = QStringLiteral("flag"))
    {
        seed(QStringLiteral("teams/T1/playlists/") + id, {{QStringLiteral("name"), name},
                                                         {QStringLiteral("items"), itemMaps(keys)},
                                                         {QStringLiteral("mode"), mode},
                                                         {QStringLiteral("createdAt"), timestampAt(createdMs)}});
    }

    // The stored items of a reel as "gameId:clipId".
    QStringList storedKeys(const QString& id)
    {
        // Keeps the stored order and any duplicates. A document without items gives an empty list.
        QStringList keys;
        for (const QVariant& item : read(QStringLiteral("teams/T1/playlists/") + id).value(QStringLiteral("items")).toList()) {
            const QVariantMap map = item.toMap();
            keys.append(map.value(QStringLiteral("gameId")).toString() + QStringLiteral(":") +
                        map.value(QStringLiteral("clipId")).toString());
        }
        return keys;
    }

    Playlist reelAsStored(const QString& id)
    {
        // The reel has to be stored and readable, since value() is taken without a check.
        return Playlist::fromDoc(id, read(QStringLiteral("teams/T1/playlists/") + id)).value();
    }
};

// Answers the reels list's questions from a script and records them.
class ScriptedReelsPrompts : public PlaylistsPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        asked.append(prompt);
        co_return answer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }
    QCoro::Task<std::optional<QString>> askReelName() override
    {
        ++namesAsked;
        co_return name;
    }

    bool answer = true;
    // Unset by default, so a question for a name gets none unless the test supplies one.
    std::optional<QString> name;
    int namesAsked = 0;
    QList<ConfirmPrompt> asked;
};
