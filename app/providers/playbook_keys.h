#pragma once

#include <app/models/app_mode.h>

#include <QLatin1StringView>

// Where one mode's playbook is kept in the preferences store, and how the failure of a load or a
// save of each value reads in the log (the prefix, then the error). The keys are base keys: "_" and
// the user id follow while a user is signed in.
struct PlaybookKeys {
    struct Value {
        QLatin1StringView key;
        QLatin1StringView loadError;
        // The log line's beginning when a save of the value fails (the failure also reaches the
        // caller); empty for a value whose failure is not logged. For the play list, the prefix of
        // a write-through from the editor, which nobody waits for.
        QLatin1StringView saveError;
    };

    Value plays;
    Value groups;
    Value defenseTemplates;
    Value defaultFormationId;
    Value trash;

    // The keys shared by both modes.
    static constexpr QLatin1StringView kTagOrder = QLatin1StringView("tagOrder");
    static constexpr QLatin1StringView kCloudSyncEnabled = QLatin1StringView("cloudSyncEnabled");

    static const PlaybookKeys& of(AppMode mode);
};

inline const PlaybookKeys& PlaybookKeys::of(AppMode mode)
{
    using L = QLatin1StringView;
    static constexpr PlaybookKeys flag{
        .plays = {L("plays"), L("Error loading plays: "), L("[PlayProvider] Error saving plays: ")},
        .groups = {L("playGroups"), L("Error loading play groups: "), L()},
        .defenseTemplates = {L("defenseTemplates"), L("Error loading defense templates: "),
                             L("Error saving defense templates: ")},
        .defaultFormationId = {L("defaultFormationId"), L("Error loading default formation: "),
                               L("Error saving default formation: ")},
        .trash = {L("deletedItems"), L("Error loading deleted items: "), L("Error saving deleted items: ")},
    };
    static constexpr PlaybookKeys tackle{
        .plays = {L("tacklePlays"), L("Error loading tackle plays: "), L("[PlayProvider] Error saving tackle plays: ")},
        .groups = {L("tackleGroups"), L("Error loading tackle groups: "), L()},
        .defenseTemplates = {L("tackleDefenseTemplates"), L("Error loading tackle defense templates: "),
                             L("Error saving tackle defense templates: ")},
        .defaultFormationId = {L("defaultTackleFormationId"), L("Error loading default tackle formation: "),
                               L("Error saving default tackle formation: ")},
        .trash = {L("tackleDeletedItems"), L("Error loading tackle deleted items: "),
                  L("Error saving tackle deleted items: ")},
    };
    return mode == AppMode::tackle ? tackle : flag;
}
