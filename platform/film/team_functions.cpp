/*
 * Carries out the team calls of the film room: making a caller's own team, joining with a code,
 * making codes and upload links, and resolving a link. install registers one handler for each and
 * gives them all the same Context. A handler checks its arguments first, asks TeamAccess where the
 * call needs a role, and leaves writing to a transaction body that reads what it depends on again.
 * Those bodies do all their reads before their first write and can run more than once, so they
 * keep no state outside the transaction. Refusals leave as a BackendError with a code and a
 * message.
 */
#include "team_functions.h"

#include "team_access.h"
#include "upload_link_record.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/transaction.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/random_source.h>


#include <cmath>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

// What the handlers share. The clock and the random source are plain pointers and not owned, so
// they must outlive the registered functions.
struct TeamFunctions::Context {
    DocumentStore documents;
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
};

namespace {

// 32 characters, without I, O, 0 and 1. isValidCode checks against the same list, so taking a
// letter out would make stored codes that contain it impossible to join with.
const QString kTeamCodeLetters = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
// Both cases are used, so a token must be passed on exactly as it was made, whereas a join code is
// put in capitals first. New tokens must also stay within what UploadLinkRecord::isToken accepts,
// or their links could not be resolved.
const QString kUploadTokenLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
const QString kRoleOwner = u"owner"_s;
const QString kRoleCoach = u"coach"_s;
const QString kRolePlayer = u"player"_s;
// New codes drawn before giving up on finding an unused one (with 32^6 codes, never in practice).
constexpr int kTeamCodeDraws = 16;

// Since this never returns, the code after a check can rely on the condition that was checked.
[[noreturn]] void refuseTeamCall(const QString& code, const QString& message)
{
    throw BackendError(code, message);
}

void requireSignedIn(const Caller& caller)
{
    if (!caller.isSignedIn()) {
        refuseTeamCall(u"unauthenticated"_s, u"Sign in first."_s);
    }
}

// A request key that must hold text naming one document; `key` + "-invalid" otherwise.
QString requiredTeamId(const QVariantMap& data, const QString& key)
{
    // An absent key gives an invalid variant, so absent, null, wrongly typed and malformed values
    // are refused alike, for example with "teamId-invalid".
    const QVariant value = data.value(key);
    if (value.typeId() != QMetaType::QString || !TeamAccess::isTeamId(value.toString())) {
        refuseTeamCall(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    return value.toString();
}

// An optional text key: `fallback` when absent or null, one of `allowed` otherwise.
QString optionalChoice(const QVariantMap& data, const QString& key, const QString& fallback, const QStringList& allowed)
{
    // An absent `sport` gives "flag", while "soccer" or the number 1 is refused with
    // "sport-invalid" rather than quietly replaced by the fallback.
    const QVariant value = data.value(key);
    if (!value.isValid() || value.isNull()) {
        return fallback;
    }
    if (value.typeId() != QMetaType::QString || !allowed.contains(value.toString())) {
        refuseTeamCall(u"invalid-argument"_s, key + u"-invalid"_s);
    }
    return value.toString();
}

QString storedText(const QVariantMap& data, const QString& key)
{
    // A missing key and a value of another type both come back as empty text. Callers that must
    // tell a missing document from a missing field check exists() themselves.
    const QVariant value = data.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A stored number as an integer (0 when absent or not a finite number).
qint64 storedCount(const QVariantMap& data, const QString& key, qint64 fallback)
{
    // Whatever is not a usable number gives `fallback`, which differs by caller: an absent `uses`
    // counts as 0, an absent `maxUses` as kCodeMaxUses.
    const QVariant value = data.value(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The fraction is dropped, so 2.9 becomes 2. Infinity and NaN are sorted out first because
        // converting them to an integer is undefined in C++.
        return std::isfinite(number) ? qint64(number) : fallback;
    }
    default:
        return fallback;
    }
}

bool storedTrue(const QVariantMap& data, const QString& key)
{
    // Only a real boolean counts. toBool alone would also accept the number 1 or the text "true",
    // and a code with such an `active` value would then work.
    const QVariant value = data.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QVariantMap> dataOf(const DocumentSnapshot& snapshot)
{
    return snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt;
}

// True when the team document names `uid` as its owner.
bool teamOwnedBy(const std::optional<QVariantMap>& team, const QString& uid)
{
    // Without the check for an empty uid, a team lacking `ownerId` would match it, because
    // storedText gives empty text for the missing field.
    return team && !uid.isEmpty() && storedText(*team, u"ownerId"_s) == uid;
}

// The owner's member document of a new team, named as the account is named: without a name the
// team's roster would show the owner by the fallback made of the uid. `displayName` is trimmed.
QVariantMap ownerMemberFields(const QString& uid, const QString& displayName)
{
    // An empty name is left out rather than stored. ensureTeamTransaction and provisionedTeam both
    // take the presence of `displayName` as a sign that the name is settled, so an empty one
    // written here would keep a later name from being filled in.
    QVariantMap fields{{u"uid"_s, uid}, {u"role"_s, kRoleOwner}, {u"joinedAt"_s, FieldValue::serverTimestamp()}};
    if (!displayName.isEmpty()) {
        fields.insert(u"displayName"_s, displayName);
    }
    return fields;
}

QVariantMap emptyLedgerFields()
{
    return {{u"storageUsedSeconds"_s, 0.0}, {u"storageCapSeconds"_s, TeamFunctions::kStorageCapSeconds}};
}

// ---- Transaction bodies (free coroutines: the transaction, then their arguments by value) ----

QCoro::Task<QString> ensureTeamTransaction(Transaction& transaction, DocumentStore documents, QString uid, QString sport,
                                           QString displayName)
{
    // Either repairs the team the user document points to or makes a new one. The existing team is
    // kept only if it exists and names `uid` as owner; a pointer to a deleted team or to somebody
    // else's falls through to the creation below, which then overwrites the pointer.
    const DocumentReference user = documents.doc(u"users/"_s + uid);
    const DocumentSnapshot userSnapshot = co_await transaction.get(user);
    const QString stored = storedText(userSnapshot.data(), u"filmTeamId"_s);
    if (TeamAccess::isTeamId(stored)) {
        const DocumentSnapshot team = co_await transaction.get(documents.doc(u"teams/"_s + stored));
        if (teamOwnedBy(dataOf(team), uid)) {
            const DocumentReference member = documents.doc(u"teams/"_s + stored + u"/members/"_s + uid);
            const DocumentReference ledger = documents.doc(u"filmTeams/"_s + stored);
            // Both reads in flight together (a task starts at once); both are awaited before a
            // failure of the first leaves, since each records into the transaction.
            QCoro::Task<DocumentSnapshot> memberRead = transaction.get(member);
            QCoro::Task<DocumentSnapshot> ledgerRead = transaction.get(ledger);
            std::optional<DocumentSnapshot> memberSnapshot;
            std::exception_ptr memberFailure;
            try {
                memberSnapshot = co_await std::move(memberRead);
            } catch (...) {
                // The failure is kept for later because C++ does not allow co_await inside a catch
                // handler, and the ledger read still has to be awaited.
                memberFailure = std::current_exception();
            }
            // If this read fails as well, its exception is the one that leaves and the member
            // read's failure is dropped.
            const DocumentSnapshot ledgerSnapshot = co_await std::move(ledgerRead);
            if (memberFailure) {
                std::rethrow_exception(memberFailure);
            }
            // The optional holds a value here, since a failed member read has already been thrown
            // again above.
            if (!memberSnapshot->exists()) {
                transaction.set(member, ownerMemberFields(uid, displayName));
            } else if (!memberSnapshot->data().contains(u"displayName"_s) && !displayName.isEmpty()) {
                // A team made before its owner had a name gets it; a name the owner set for the
                // team (even an empty one) stays as it is.
                transaction.update(member, QVariantMap{{u"displayName"_s, displayName}});
            }
            // An existing ledger is left alone, as writing it again would set the used seconds
            // back to zero.
            if (!ledgerSnapshot.exists()) {
                transaction.set(ledger, emptyLedgerFields());
            }
            co_return stored;
        }
    }
    // A new identifier for every attempt: only the committed attempt's team exists.
    const DocumentReference team = documents.collection(u"teams"_s).doc();
    const QVariantMap teamFields{{u"ownerId"_s, uid},
                                {u"name"_s, u"My Team"_s},
                                {u"sport"_s, sport},
                                {u"filmStorageHours"_s, 0},
                                {u"createdAt"_s, FieldValue::serverTimestamp()}};
    // The team, its owner's member document, the ledger and the user's pointer are written in one
    // transaction, so a team is not left behind without the documents that provisionedTeam looks
    // for.
    transaction.set(team, teamFields);
    transaction.set(documents.doc(team.path() + u"/members/"_s + uid), ownerMemberFields(uid, displayName));
    transaction.set(documents.doc(u"filmTeams/"_s + team.id()), emptyLedgerFields());
    const QVariantMap userFields{{u"filmTeamId"_s, team.id()}};
    // Merging sets `filmTeamId` and keeps the other fields of the user document, which a plain set
    // would replace.
    transaction.set(user, userFields, SetMode::Merge);
    co_return team.id();
}

// The own team when provisioning has nothing left to do: the user document names a team `uid`
// owns whose owner member document (named, when `displayName` is given) and ledger exist. Read
// without a transaction: the user document is read again together with the rest, so the answer
// is what ensureTeamTransaction would find in one state of the store, where it writes nothing.
// None when anything is missing (the transaction then makes it).
QCoro::Task<std::optional<QString>> provisionedTeam(DocumentStore documents, QString uid, QString displayName)
{
    // This first read only serves to learn the team's identifier, which is needed to build the
    // other three paths. Its content is not trusted for the answer.
    const DocumentReference user = documents.doc(u"users/"_s + uid);
    const DocumentSnapshot first = co_await user.get();
    const QString stored = storedText(first.data(), u"filmTeamId"_s);
    if (!TeamAccess::isTeamId(stored)) {
        co_return std::nullopt;
    }
    // The order matters: the results are picked out below by position, 0 for the user, 1 for the
    // team, 2 for the member and 3 for the ledger.
    const QList<DocumentReference> references{user, documents.doc(u"teams/"_s + stored),
                                              documents.doc(u"teams/"_s + stored + u"/members/"_s + uid),
                                              documents.doc(u"filmTeams/"_s + stored)};
    const QList<DocumentSnapshot> read = co_await documents.getAll(references);
    const DocumentSnapshot& member = read.at(2);
    // The identifier is compared again because it can change between the two reads. If it was "a"
    // at first and is "b" now, the other documents belong to the wrong team, and the transaction
    // has to decide. A missing `displayName` only counts as a gap when there is a name to fill it
    // with, the same condition under which ensureTeamTransaction would write.
    const bool provisioned = storedText(read.at(0).data(), u"filmTeamId"_s) == stored
                             && teamOwnedBy(dataOf(read.at(1)), uid) && member.exists()
                             && (member.data().contains(u"displayName"_s) || displayName.isEmpty())
                             && read.at(3).exists();
    co_return provisioned ? std::optional<QString>(stored) : std::nullopt;
}

// Counts one join attempt of `uid`; false (and nothing written) when the window's attempts are
// all used.
QCoro::Task<bool> countJoinAttemptTransaction(Transaction& transaction, DocumentStore documents, QString uid, qint64 nowMs)
{
    // There is one counter document per user, so attempts add up across different codes. The
    // window is fixed and not sliding: it starts with the first counted attempt and ends
    // kJoinWindowMs later, however the attempts are spread within it.
    const DocumentReference attempts = documents.doc(u"teamJoinAttempts/"_s + uid);
    const DocumentSnapshot snapshot = co_await transaction.get(attempts);
    const qint64 windowStartMs = storedCount(snapshot.data(), u"windowStartMs"_s, 0);
    const qint64 count = storedCount(snapshot.data(), u"attempts"_s, 0);
    // A clock set back starts a new window rather than locking the user out.
    const bool newWindow =
        !snapshot.exists() || nowMs < windowStartMs || nowMs - windowStartMs >= TeamFunctions::kJoinWindowMs;
    // A refused attempt writes nothing, so trying again does not lengthen the wait.
    if (!newWindow && count >= TeamFunctions::kJoinAttemptsPerWindow) {
        co_return false;
    }
    // The attempt that opens a window is itself counted. With a stored start of 5000 and a clock
    // now at 4000, the document becomes start 4000 with 1 attempt. Otherwise the start stays and
    // the count goes up by one.
    const QVariantMap fields{{u"windowStartMs"_s, newWindow ? nowMs : windowStartMs},
                             {u"attempts"_s, newWindow ? qint64(1) : count + 1}};
    transaction.set(attempts, fields);
    co_return true;
}

// A join whose arguments joinTeamWithCode has already checked: `code` is normalized and well
// formed, and `role` is "coach" or "player", so a code cannot make an owner.
struct JoinRequest {
    QString uid;
    QString code;
    QString role;
    bool dryRun = false;
};

QCoro::Task<QVariantMap> joinTransaction(Transaction& transaction, DocumentStore documents, JoinRequest request)
{
    const DocumentReference codeDoc = documents.doc(u"teamCodes/"_s + request.code);
    const DocumentSnapshot code = co_await transaction.get(codeDoc);
    const QString teamId = storedText(code.data(), u"teamId"_s);
    // An unknown code, a deactivated one, one without a usable team and, below, one whose team is
    // gone all give the same refusal, so the caller does not learn which it was.
    if (!code.exists() || !storedTrue(code.data(), u"active"_s) || !TeamAccess::isTeamId(teamId)) {
        refuseTeamCall(u"not-found"_s, u"invalid-code"_s);
    }
    const DocumentSnapshot team = co_await transaction.get(documents.doc(u"teams/"_s + teamId));
    if (!team.exists()) {
        refuseTeamCall(u"not-found"_s, u"invalid-code"_s);
    }
    const DocumentSnapshot user = co_await transaction.get(documents.doc(u"users/"_s + request.uid));
    // The caller's own team is recognized from either side, by the team's `ownerId` or by the user
    // document's `filmTeamId`.
    if (teamOwnedBy(team.data(), request.uid) || storedText(user.data(), u"filmTeamId"_s) == teamId) {
        refuseTeamCall(u"failed-precondition"_s, u"own-team"_s);
    }
    const DocumentReference memberDoc = documents.doc(u"teams/"_s + teamId + u"/members/"_s + request.uid);
    const DocumentSnapshot member = co_await transaction.get(memberDoc);
    QVariantMap answer{{u"teamId"_s, teamId}, {u"teamName"_s, storedText(team.data(), u"name"_s)}};
    // Membership is looked at before the number of uses, so a member who enters the code again
    // gets an answer even when the code is used up, and no use is spent. The role reported is the
    // stored one and not the one asked for.
    if (member.exists()) {
        const QString role = storedText(member.data(), u"role"_s);
        answer.insert(u"alreadyMember"_s, true);
        // A member document without a role is reported as a coach, in line with how
        // TeamAccess::roleOf judges a missing role.
        answer.insert(u"role"_s, role.isEmpty() ? kRoleCoach : role);
        co_return answer;
    }
    const qint64 uses = storedCount(code.data(), u"uses"_s, 0);
    // With `maxUses` 5 and `uses` 4 the join goes through and stores 5, and the next newcomer is
    // refused.
    if (uses >= storedCount(code.data(), u"maxUses"_s, TeamFunctions::kCodeMaxUses)) {
        refuseTeamCall(u"resource-exhausted"_s, u"code-exhausted"_s);
    }
    answer.insert(u"alreadyMember"_s, false);
    answer.insert(u"role"_s, request.role);
    // A dry run stops after every check and just before the writes, so it is refused for the same
    // reasons as a real join. It has still cost one join attempt, which was counted before this
    // transaction began.
    if (request.dryRun) {
        co_return answer;
    }
    const QVariantMap memberFields{
        {u"uid"_s, request.uid}, {u"role"_s, request.role}, {u"joinedAt"_s, FieldValue::serverTimestamp()}};
    // The new member and the raised count are written together. The count was read in this
    // transaction, so two joins at the same moment cannot both store the same number.
    transaction.set(memberDoc, memberFields);
    const QVariantMap counted{{u"uses"_s, uses + 1}};
    transaction.update(codeDoc, counted);
    co_return answer;
}

QCoro::Task<QString> createCodeTransaction(Transaction& transaction, DocumentStore documents, QString teamId, QString uid,
                                           RandomSource* random)
{
    // The active codes as they stand; reading each in the transaction makes a concurrent change
    // of one of them (another new code deactivating it) run this again. Two first codes of a team
    // made at the same moment can both stay active, until the next new code ends both.
    const QuerySnapshot activeCodes = co_await documents.collection(u"teamCodes"_s)
                                          .where(u"teamId"_s, QueryOperator::Equal, teamId)
                                          .where(u"active"_s, QueryOperator::Equal, true)
                                          .get();
    // The query runs outside the transaction and only supplies candidates. Each is read again
    // through the transaction, and those deactivated in the meantime are dropped.
    QList<DocumentReference> previous;
    for (const DocumentSnapshot& code : activeCodes.documents()) {
        const DocumentReference reference = documents.doc(code.path());
        const DocumentSnapshot current = co_await transaction.get(reference);
        if (storedTrue(current.data(), u"active"_s)) {
            previous.append(reference);
        }
    }
    std::optional<DocumentReference> fresh;
    // Draws until a code has no document. Codes ended earlier keep their documents, so they count
    // as taken and are not handed out a second time.
    for (int draw = 0; draw < kTeamCodeDraws && !fresh; ++draw) {
        const DocumentReference candidate =
            documents.doc(u"teamCodes/"_s + random->text(TeamFunctions::kCodeLength, kTeamCodeLetters));
        const DocumentSnapshot taken = co_await transaction.get(candidate);
        if (!taken.exists()) {
            fresh = candidate;
        }
    }
    // Reached before anything is written, so a failed search leaves the team's present codes
    // active.
    if (!fresh) {
        refuseTeamCall(u"resource-exhausted"_s, u"No unused code was found; try again."_s);
    }
    const QVariantMap deactivated{{u"active"_s, false}, {u"updatedAt"_s, FieldValue::serverTimestamp()}};
    // The old codes end in the same transaction that stores the new one, so the team is not left
    // without a code in between.
    for (const DocumentReference& reference : previous) {
        transaction.update(reference, deactivated);
    }
    // The limit is copied into the document. A later change of kCodeMaxUses therefore applies to
    // new codes and to those stored without a limit, not to the ones that carry their own.
    const QVariantMap codeFields{{u"teamId"_s, teamId},
                                 {u"uses"_s, 0},
                                 {u"maxUses"_s, TeamFunctions::kCodeMaxUses},
                                 {u"createdBy"_s, uid},
                                 {u"active"_s, true},
                                 {u"createdAt"_s, FieldValue::serverTimestamp()}};
    transaction.set(*fresh, codeFields);
    co_return fresh->id();
}

// The expiry is worked out before the transaction, so a repeated run stores the same time that the
// caller is told.
struct UploadLinkRequest {
    QString teamId;
    QString teamName;
    QString uid;
    qint64 expiresAtMs = 0;
};

QCoro::Task<QString> createLinkTransaction(Transaction& transaction, DocumentStore documents, UploadLinkRequest request,
                                           RandomSource* random)
{
    // The same search as for join codes, with longer-lived neighbours: a team's earlier links are
    // neither looked up nor deactivated, so several can be active at once.
    std::optional<DocumentReference> fresh;
    for (int draw = 0; draw < kTeamCodeDraws && !fresh; ++draw) {
        const DocumentReference candidate = documents.doc(
            u"teamUploadLinks/"_s + random->text(TeamFunctions::kUploadTokenLength, kUploadTokenLetters));
        const DocumentSnapshot taken = co_await transaction.get(candidate);
        if (!taken.exists()) {
            fresh = candidate;
        }
    }
    if (!fresh) {
        refuseTeamCall(u"resource-exhausted"_s, u"No unused token was found; try again."_s);
    }
    // `teamName` is a copy taken when the link is made, which resolveTeamUploadLink falls back on
    // if the team can no longer be read.
    const QVariantMap linkFields{{u"teamId"_s, request.teamId},
                                 {u"teamName"_s, request.teamName},
                                 {u"createdBy"_s, request.uid},
                                 {u"createdAt"_s, FieldValue::serverTimestamp()},
                                 {u"expiresAt"_s, QVariant::fromValue(Timestamp::fromMSecs(request.expiresAtMs))},
                                 {u"active"_s, true},
                                 {u"uses"_s, 0}};
    transaction.set(*fresh, linkFields);
    co_return fresh->id();
}

} // namespace

// ---- Registration and code helpers ----

void TeamFunctions::install(Options options)
{
    // Filled in here and then shared as const, so that calls running side by side cannot change it
    // for one another.
    auto context = std::make_shared<Context>();
    context->documents = options.documents;
    // Null is replaced here once, and the handlers use both pointers without checking them. The
    // dispatcher has no such default and must be given.
    context->clock = options.clock != nullptr ? options.clock : &Clock::system();
    context->random = options.random != nullptr ? options.random : &RandomSource::system();
    std::shared_ptr<const Context> shared = context;
    FunctionDispatcher& dispatcher = *options.dispatcher;
    // The lambda is not a coroutine itself; it passes a copy of the shared pointer into one. The
    // context thus lives as long as any suspended call, even if the lambda is gone by then.
    dispatcher.registerFunction(u"ensureFilmTeam"_s, [shared](QVariantMap data, Caller caller) {
        return ensureFilmTeam(shared, std::move(data), std::move(caller));
    });
    dispatcher.registerFunction(u"joinTeamWithCode"_s, [shared](QVariantMap data, Caller caller) {
        return joinTeamWithCode(shared, std::move(data), std::move(caller));
    });
    dispatcher.registerFunction(u"createTeamCode"_s, [shared](QVariantMap data, Caller caller) {
        return createTeamCode(shared, std::move(data), std::move(caller));
    });
    dispatcher.registerFunction(u"createTeamUploadLink"_s, [shared](QVariantMap data, Caller caller) {
        return createTeamUploadLink(shared, std::move(data), std::move(caller));
    });
    dispatcher.registerFunction(u"resolveTeamUploadLink"_s, [shared](QVariantMap data, Caller caller) {
        return resolveTeamUploadLink(shared, std::move(data), std::move(caller));
    });
}

QString TeamFunctions::codeAlphabet()
{
    return kTeamCodeLetters;
}

QString TeamFunctions::normalizeCode(const QString& text)
{
    // Makes typed codes forgiving: " ab-7k 2m" becomes "AB7K2M". Letters and digits outside the
    // code alphabet, such as O and 0, are kept so that isValidCode refuses them; dropping them
    // could turn a mistyped text into a different code.
    QString code;
    for (const QChar c : text.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            code.append(c);
        }
    }
    return code;
}

bool TeamFunctions::isValidCode(const QString& code)
{
    // Expects normalized text: small letters are not in the alphabet, so "ab7k2m" fails where
    // "AB7K2M" passes.
    if (code.size() != kCodeLength) {
        return false;
    }
    for (const QChar c : code) {
        if (!kTeamCodeLetters.contains(c)) {
            return false;
        }
    }
    return true;
}

// ---- The functions ----

QCoro::Task<QVariantMap> TeamFunctions::ensureFilmTeam(std::shared_ptr<const Context> context, QVariantMap data,
                                                       Caller caller)
{
    requireSignedIn(caller);
    // The uid becomes a path segment in users/ and members/, and isTeamId tests just that:
    // non-empty and a single segment.
    if (!TeamAccess::isTeamId(caller.uid)) {
        refuseTeamCall(u"invalid-argument"_s, u"uid-invalid"_s);
    }
    const QString sport = optionalChoice(data, u"sport"_s, u"flag"_s, {u"flag"_s, u"tackle"_s});
    // ownerMemberFields expects a trimmed name, and a name made only of spaces counts as having
    // none.
    const QString displayName = caller.displayName.trimmed();
    // Every call after the first finds its team made: read first, and commit only what is missing.
    if (const std::optional<QString> made = co_await provisionedTeam(context->documents, caller.uid, displayName)) {
        // `sport` plays no part once the team exists: asking for "tackle" later leaves a "flag"
        // team as it is.
        co_return QVariantMap{{u"teamId"_s, *made}};
    }
    // The transaction looks at everything afresh instead of relying on the read above. If two
    // first calls of one user overlap, both have read the user document, so the later one runs
    // again and finds the team that the earlier one made.
    const QString teamId = co_await context->documents.runTransaction(&ensureTeamTransaction, context->documents,
                                                                      caller.uid, sport, displayName);
    co_return QVariantMap{{u"teamId"_s, teamId}};
}

QCoro::Task<QVariantMap> TeamFunctions::joinTeamWithCode(std::shared_ptr<const Context> context, QVariantMap data,
                                                         Caller caller)
{
    requireSignedIn(caller);
    const QVariant codeValue = data.value(u"code"_s);
    if (codeValue.typeId() != QMetaType::QString || !TeamAccess::isTeamId(caller.uid)) {
        refuseTeamCall(u"invalid-argument"_s, u"code-invalid"_s);
    }
    JoinRequest request;
    request.uid = caller.uid;
    request.code = normalizeCode(codeValue.toString());
    request.role = optionalChoice(data, u"role"_s, kRoleCoach, {kRoleCoach, kRolePlayer});
    const QVariant dryRun = data.value(u"dryRun"_s);
    // A text such as "true" is refused. Taking it for false would turn a call meant as a trial
    // into a real join.
    if (dryRun.isValid() && !dryRun.isNull() && dryRun.typeId() != QMetaType::Bool) {
        refuseTeamCall(u"invalid-argument"_s, u"dryRun-invalid"_s);
    }
    request.dryRun = dryRun.typeId() == QMetaType::Bool && dryRun.toBool();

    const DocumentStore documents = context->documents;
    // Counted in a transaction of its own, before the code is looked at. A refusal thrown by
    // joinTransaction therefore cannot undo the count, and malformed codes use up attempts too.
    // Calls refused above for their arguments do not.
    const bool counted = co_await documents.runTransaction(&countJoinAttemptTransaction, documents, caller.uid,
                                                           context->clock->nowMs());
    if (!counted) {
        refuseTeamCall(u"resource-exhausted"_s, u"too-many-attempts"_s);
    }
    // Checked before the code becomes part of a document path, so empty or malformed text does not
    // reach the store.
    if (!isValidCode(request.code)) {
        refuseTeamCall(u"not-found"_s, u"invalid-code"_s);
    }
    co_return co_await documents.runTransaction(&joinTransaction, documents, request);
}

QCoro::Task<QVariantMap> TeamFunctions::createTeamCode(std::shared_ptr<const Context> context, QVariantMap data,
                                                       Caller caller)
{
    requireSignedIn(caller);
    const QString teamId = requiredTeamId(data, u"teamId"_s);
    const DocumentStore documents = context->documents;
    // The store is the backend's own and works past the access rules, so this role check is what
    // restricts the call. The owner passes through the team's `ownerId` or through a member
    // document with the role "owner".
    const TeamAccess::Role role = co_await TeamAccess::roleOfCaller(documents, caller, teamId);
    if (role != TeamAccess::Role::Owner) {
        refuseTeamCall(u"permission-denied"_s, u"Only the team's owner can make join codes."_s);
    }
    const QString code =
        co_await documents.runTransaction(&createCodeTransaction, documents, teamId, caller.uid, context->random);
    co_return QVariantMap{{u"code"_s, code}};
}

QCoro::Task<QVariantMap> TeamFunctions::createTeamUploadLink(std::shared_ptr<const Context> context, QVariantMap data,
                                                             Caller caller)
{
    requireSignedIn(caller);
    UploadLinkRequest request;
    request.teamId = requiredTeamId(data, u"teamId"_s);
    request.uid = caller.uid;
    const DocumentStore documents = context->documents;
    const TeamAccess::Role role = co_await TeamAccess::roleOfCaller(documents, caller, request.teamId);
    // Wider than for join codes: coaches may make links too, while players and readers may not.
    if (!TeamAccess::isEditorRole(role)) {
        refuseTeamCall(u"permission-denied"_s, u"Only the team's owner and coaches can make upload links."_s);
    }
    const DocumentSnapshot team = co_await documents.doc(u"teams/"_s + request.teamId).get();
    request.teamName = storedText(team.data(), u"name"_s);
    // One value goes both into the stored document and into the answer, so the two cannot differ.
    request.expiresAtMs = context->clock->nowMs() + kUploadLinkLifetimeMs;
    const QString token =
        co_await documents.runTransaction(&createLinkTransaction, documents, request, context->random);
    co_return QVariantMap{{u"token"_s, token}, {u"expiresAtMs"_s, request.expiresAtMs}};
}

QCoro::Task<QVariantMap> TeamFunctions::resolveTeamUploadLink(std::shared_ptr<const Context> context, QVariantMap data,
                                                              Caller /*caller: a link is for people without an account*/)
{
    const QVariant tokenValue = data.value(u"token"_s);
    // A token that is not text is a wrong call and is refused with an error. Text that leads to no
    // usable link is an ordinary answer with the status "invalid".
    if (tokenValue.typeId() != QMetaType::QString) {
        refuseTeamCall(u"invalid-argument"_s, u"token-invalid"_s);
    }
    const QVariantMap invalid{{u"status"_s, u"invalid"_s}};
    // The token comes from a caller who need not be signed in, so its form is checked before it is
    // made part of a path.
    if (!UploadLinkRecord::isToken(tokenValue.toString())) {
        co_return invalid;
    }
    const DocumentStore documents = context->documents;
    const DocumentSnapshot document = co_await documents.doc(u"teamUploadLinks/"_s + tokenValue.toString()).get();
    const UploadLinkRecord link = UploadLinkRecord::read(document, context->clock->nowMs());
    if (link.status == UploadLinkRecord::Status::Invalid) {
        co_return invalid;
    }
    QVariantMap answer;
    // The team's current name (it may have been renamed since), else the one the link was made with.
    QString teamName = link.teamName;
    // The identifier comes from a stored link and is checked before use in a path. If it is
    // malformed or the team is gone, the name kept in the link stands.
    if (TeamAccess::isTeamId(link.teamId)) {
        const DocumentSnapshot team = co_await documents.doc(u"teams/"_s + link.teamId).get();
        if (team.exists()) {
            teamName = storedText(team.data(), u"name"_s);
        }
    }
    answer.insert(u"teamName"_s, teamName);
    // The key is left out when the link has no expiry, so the client must expect it to be absent.
    if (link.expiresAtMs) {
        answer.insert(u"expiresAtMs"_s, *link.expiresAtMs);
    }
    // Every status other than Invalid gets this fuller answer, so a team name in it does not mean
    // that the link can be used; `status` says that.
    answer.insert(u"status"_s, UploadLinkRecord::statusName(link.status));
    co_return answer;
}

} // namespace platform
