#pragma once

#include <app/models/defense_template.h>
#include <app/models/deleted_item.h>
#include <app/models/play.h>
#include <app/models/play_enums.h>
#include <app/models/play_group.h>
#include <app/providers/encoded_list.h>

#include <QList>
#include <QString>

#include <optional>

// One mode's playbook as the store holds it: every item of the mode (plays, formations and defenses
// in one list, in stored order), its folders, its defense templates, its trash and the formation
// that new plays of the mode start from. The lists remember each item's JSON text, so that writing
// a list again after one change encodes only that item.
struct Playbook {
    EncodedList<Play> plays;
    EncodedList<PlayGroup> groups;
    EncodedList<DefenseTemplate> defenseTemplates;
    EncodedList<DeletedItem> trash;
    std::optional<QString> defaultFormationId;

    // The items of one type in stored order, as a new list.
    QList<Play> ofType(PlayType type) const;
    // The formation with that identifier, if the list holds one.
    std::optional<Play> formation(const std::optional<QString>& id) const;
    // The formation new plays start from, if it still exists.
    std::optional<Play> defaultFormation() const { return formation(defaultFormationId); }

    void clear();
};
