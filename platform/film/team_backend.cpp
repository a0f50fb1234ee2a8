#include "team_backend.h"

#include <platform/documents/document_database.h>
#include <platform/documents/document_triggers.h>
#include <platform/film/clip_count_keeper.h>
#include <platform/film/film_room_rules.h>
#include <platform/film/team_functions.h>
#include <platform/film/watch_summary_aggregator.h>

namespace platform {

void TeamBackend::install(Options options)
{
    DocumentDatabase& database = *options.database;
    // Made on the database's thread: the caller's thread does not spend the time.
    database.setRulesMadeBy(&FilmRoomRules::make);
    auto triggers = std::make_shared<DocumentTriggers>();
    WatchSummaryAggregator::install(*triggers);
    // The number of clips of each play, per game, for screens that show counts without the clips.
    ClipCountKeeper::install(*triggers);
    // The clips of the games' plays, made again after commits that touch them.
    ClipMaker::install(*triggers, options.clipTarget ? options.clipTarget : std::make_shared<ClipMaker::Target>());
    FilmDeletionCleaner::MediaRemover removeMedia = options.removeVideoMedia;
    if (!removeMedia) {
        removeMedia = [](const QString&, const QString&) {};
    }
    FilmDeletionCleaner::install(*triggers, std::move(removeMedia));
    database.setTriggers(std::move(triggers));
    // Data stored before the counts were kept is counted once, before any call reads it.
    database.runAsBackend(&ClipCountKeeper::countIfNeverCounted);

    // The team functions: own-team provisioning, join codes and upload links.
    TeamFunctions::Options teamOptions;
    teamOptions.dispatcher = options.dispatcher;
    teamOptions.documents = std::move(options.privileged);
    teamOptions.clock = options.clock;
    teamOptions.random = options.random;
    TeamFunctions::install(std::move(teamOptions));
}

} // namespace platform
