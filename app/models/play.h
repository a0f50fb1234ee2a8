#pragma once

#include <app/models/defense_shape.h>
#include <app/models/enum_traits.h>
#include <app/models/field_level.h>
#include <app/models/field_mode.h>
#include <app/models/json_read_result.h>
#include <app/models/local_date_time.h>
#include <app/models/play_notes.h>
#include <app/models/play_route.h>
#include <app/models/play_tag.h>
#include <app/models/player.h>
#include <app/models/text_label.h>

#include <platform/clock.h>

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonWriter;

// What a play item is: a play, a saved line-up (formation) or a saved defensive set. Stored by
// name.
enum class PlayType { play, formation, defense };

template <>
struct EnumTraits<PlayType> {
    static constexpr std::array names{"play", "formation", "defense"};
};

// The optional arguments of Play::copyWith; anything not given is taken from the play.
// `formationId` and `stampedDefenseId` are replaced whenever they are given, also when given as an
// empty optional (which clears them): `{.formationId = std::optional<QString>()}`.
struct PlayCopyOptions {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QList<PlayTag>> tags;
    std::optional<FieldLevel> fieldLevel;
    std::optional<bool> endZoneEnabled;
    std::optional<std::optional<QString>> formationId;
    std::optional<std::optional<QString>> stampedDefenseId;
    std::optional<LocalDateTime> createdAt;
    std::optional<LocalDateTime> updatedAt;
};

// One play of the playbook: a play, a formation or a defense, flag or tackle. A plain mutable
// record; elements are found by `id`. Copies are independent (every list holds values).
struct Play {
    // An empty record (no identifier, null times); readers and containers use it.
    Play() = default;
    // A play with every default and both times set to `now`.
    Play(QString playId, const LocalDateTime& now);

    QString id;
    QString name = QStringLiteral("Untitled Play");
    std::optional<QString> groupId;
    QList<Player> players;
    QList<PlayRoute> routes;
    QList<TextLabel> textLabels;
    QList<DefenseShape> defenseShapes;
    QList<PlayTag> tags;
    bool showNameOnPlay = false;
    FieldMode fieldMode = FieldMode::defaultMode;
    FieldLevel fieldLevel = FieldLevel::highSchool;
    bool endZoneEnabled = false;
    bool isTackle = false;
    PlayType type = PlayType::play;
    std::optional<QString> formationId;
    std::optional<QString> stampedDefenseId;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;
    PlayNotes notes;

    // An independent copy: every element keeps its identifier, `updatedAt` is the given time or
    // else the clock's current local time.
    Play copyWith(const PlayCopyOptions& options, const platform::Clock& clock) const;

    void writeJson(JsonWriter& writer) const;
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // Only "id" is required; a missing "createdAt" reads as 2020-01-01 00:00:00 local time and a
    // missing "updatedAt" as the clock's current local time.
    static JsonReadResult<Play> fromJson(const QJsonObject& json, const platform::Clock& clock);

    bool operator==(const Play&) const = default;
};
