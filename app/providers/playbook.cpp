#include "playbook.h"

QList<Play> Playbook::ofType(PlayType type) const
{
    QList<Play> result;
    for (const Play& play : plays.items()) {
        if (play.type == type) {
            result.append(play);
        }
    }
    return result;
}

std::optional<Play> Playbook::formation(const std::optional<QString>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    for (const Play& play : plays.items()) {
        if (play.type == PlayType::formation && play.id == *id) {
            return play;
        }
    }
    return std::nullopt;
}

void Playbook::clear()
{
    plays.clear();
    groups.clear();
    defenseTemplates.clear();
    trash.clear();
    defaultFormationId.reset();
}
