#pragma once

#include <platform/documents/document_store.h>
#include <platform/film/clip_maker.h>
#include <platform/film/film_deletion_cleaner.h>

#include <memory>

namespace platform {

class Clock;
class DocumentDatabase;
class FunctionDispatcher;
class RandomSource;

// The film room's backend on a document database, the same for the application's embedded
// backend and the team server: who may read and write which documents (FilmRoomRules), what runs
// after commits (watch summaries, clip counts, clips to make again, clean-up after deletions) and
// the team functions on the dispatcher. Whatever serves the calls, every caller meets these rules,
// and nothing of them runs in a client.
class TeamBackend {
public:
    struct Options {
        std::shared_ptr<DocumentDatabase> database;
        FunctionDispatcher* dispatcher = nullptr;
        // The backend's own store (past the access rules), for the team functions.
        DocumentStore privileged;
        Clock* clock = nullptr;         // the system clock when null
        RandomSource* random = nullptr; // the system's secure source when null
        // Where commits that touch plays post the games whose clips are to be made again; a
        // target without a maker (no video service yet) lets the marks go.
        std::shared_ptr<ClipMaker::Target> clipTarget;
        // Removes a deleted video's media (nothing when empty: no media are kept).
        FilmDeletionCleaner::MediaRemover removeVideoMedia;
    };

    // Sets the rules and triggers of the database, counts clips of data stored before they were
    // counted (before any later call), and registers the team functions.
    static void install(Options options);
};

} // namespace platform
