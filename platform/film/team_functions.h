#pragma once

#include <platform/caller.h>
#include <platform/documents/document_store.h>

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {

class Clock;
class FunctionDispatcher;
class RandomSource;

// The backend's callable functions of teams. Each checks its caller before it reads anything and
// works on the documents with the backend's own rights; the access rules give clients no way to
// write what these write (teams' member documents, join codes, upload links, ledgers).
//
// | function                | who may call       | request                              | answer                              |
// |-------------------------|--------------------|--------------------------------------|-------------------------------------|
// | "ensureFilmTeam"        | any signed-in user | "sport" ("flag" by default, or       | "teamId"                            |
// |                         |                    | "tackle"), optional                  |                                     |
// | "joinTeamWithCode"      | any signed-in user | "code", "role" ("coach" by default,  | "teamId", "teamName",               |
// |                         |                    | or "player"), "dryRun" (optional)    | "alreadyMember", "role"             |
// | "createTeamCode"        | the team's owner   | "teamId"                             | "code"                              |
// | "createTeamUploadLink"  | owner or coach     | "teamId"                             | "token", "expiresAtMs"              |
// | "resolveTeamUploadLink" | anyone, signed out | "token"                              | "status", and for a known link      |
// |                         | too                |                                      | "expiresAtMs" and "teamName"        |
//
// Failures carry the hosted service's codes: "unauthenticated" (nobody signed in),
// "invalid-argument" (a request key of the wrong kind or value), "permission-denied" (a caller
// without the role). The join function's refusals carry their reason as the message:
// "invalid-code" (unknown, malformed or inactive code, or its team is gone; code "not-found"),
// "code-exhausted" (every use taken; "resource-exhausted"), "own-team" (the caller's own team;
// "failed-precondition") and "too-many-attempts" ("resource-exhausted", see below).
//
// - ensureFilmTeam makes, in one transaction, the team (`ownerId`, `name` "My Team", `sport`,
//   `filmStorageHours` 0, `createdAt`), the owner's member document (`uid`, `role` "owner",
//   `joinedAt`), the storage ledger filmTeams/{teamId} (nothing used of kStorageCapSeconds) and
//   `filmTeamId` in users/{uid}. When users/{uid} already names a team the caller owns, it answers
//   that team and adds whichever of the member document and the ledger is missing (a team made by
//   the application's own fallback has neither).
// - joinTeamWithCode normalises the code (upper case, only A-Z and 0-9 kept) and takes it only
//   when it is 6 characters of the code alphabet. A caller who is already a member keeps their
//   role and uses nothing of the code; otherwise the code must have a use left, and the join
//   writes the member document with the asked role and counts one use, in one transaction. A dry
//   run checks the same and writes nothing.
//   Join attempts are rate-limited per user, dry runs included (they would otherwise let a user
//   try codes one after another): at most kJoinAttemptsPerWindow attempts in a fixed window of
//   kJoinWindowMs from the window's first attempt, counted in the backend-only document
//   teamJoinAttempts/{uid}, so a restart does not reset it. An attempt over the limit fails
//   "too-many-attempts" before the code is looked at.
// - createTeamCode makes a new active code (6 characters of the alphabet, one not used before,
//   `maxUses` kCodeMaxUses) and deactivates every active code of the team in the same
//   transaction, so the old code stops working the moment the new one exists.
// - createTeamUploadLink makes a link of kUploadTokenLength letters and digits that expires
//   kUploadLinkLifetimeMs after it is made (`teamId`, `teamName`, `createdBy`, `createdAt`,
//   `expiresAt`, `active`, `uses` 0).
// - resolveTeamUploadLink answers "status": "invalid" for a malformed or unknown token, "revoked"
//   for a deactivated link, "expired" once the current moment has reached `expiresAt` (or a link
//   without one), else "active"; it never answers the team's identifier.
class TeamFunctions {
public:
    static constexpr int kCodeLength = 6;
    static constexpr int kCodeMaxUses = 35;
    static constexpr int kUploadTokenLength = 32;
    static constexpr qint64 kUploadLinkLifetimeMs = qint64(7) * 24 * 60 * 60 * 1000;
    static constexpr double kStorageCapSeconds = 72000.0;
    static constexpr int kJoinAttemptsPerWindow = 10;
    static constexpr qint64 kJoinWindowMs = qint64(10) * 60 * 1000;

    struct Options {
        FunctionDispatcher* dispatcher = nullptr;
        // The backend's own store (past the access rules).
        DocumentStore documents;
        Clock* clock = nullptr;         // the system clock when null
        RandomSource* random = nullptr; // the system's secure source when null
    };

    // Registers the five functions on the dispatcher; they stay usable for as long as the
    // dispatcher holds them (they share what they need, not this call's frame).
    static void install(Options options);

    // The code alphabet: capital letters without I and O, digits 2 to 9.
    static QString codeAlphabet();
    // Upper case, only A-Z and 0-9 kept.
    static QString normalizeCode(const QString& text);
    static bool isValidCode(const QString& code);

private:
    struct Context;

    static QCoro::Task<QVariantMap> ensureFilmTeam(std::shared_ptr<const Context> context, QVariantMap data, Caller caller);
    static QCoro::Task<QVariantMap> joinTeamWithCode(std::shared_ptr<const Context> context, QVariantMap data,
                                                     Caller caller);
    static QCoro::Task<QVariantMap> createTeamCode(std::shared_ptr<const Context> context, QVariantMap data, Caller caller);
    static QCoro::Task<QVariantMap> createTeamUploadLink(std::shared_ptr<const Context> context, QVariantMap data,
                                                         Caller caller);
    static QCoro::Task<QVariantMap> resolveTeamUploadLink(std::shared_ptr<const Context> context, QVariantMap data,
                                                          Caller caller);
};

} // namespace platform
