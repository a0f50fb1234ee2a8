// Many callers listening to one target, as a whole team listens to its film: each listener holds
// exactly what a fresh read by its own caller holds, and one change costs one read of what changed
// however many listen.

#include "counting_document_storage.h"
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/film/film_room_rules.h>

#include <gtest/gtest.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::BackendError;
using platform::DocumentSnapshot;
using platform::DocumentStore;
using platform::ListenerRegistration;
using platform::QueryOperator;
using platform::QuerySnapshot;
using testing_support::waitUntil;

namespace {

// The fixtures also spell this id out in their paths (teams/T, filmWatch/T), so a change here has
// to be made there too.
const QString kTeam = u"T"_s;

// Each document's path, version and fields, in order.
QStringList describe(const QList<DocumentSnapshot>& documents)
{
    // Turns documents into plain text so that two results can be compared and printed. A game at
    // version 3 named Final reads teams/T/games/g1@3{name:Final}. The version is part of it, so a
    // listener holding an older copy with equal fields still differs.
    QStringList out;
    for (const DocumentSnapshot& document : documents) {
        QStringList fields;
        const QVariantMap data = document.data();
        // QVariantMap iterates in key order, so equal fields give equal text however they were
        // written.
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            fields.append(it.key() + u':' + it.value().toString());
        }
        out.append(document.path() + u'@' + QString::number(document.version()) + u'{' + fields.join(u',') + u'}');
    }
    return out;
}

// A document written (fields) or deleted (none).
struct Write {
    // A full document path, not an id within one collection.
    QString path;
    std::optional<QVariantMap> fields;
};

// All cuts belong to the same team and game, so each one matches the filters of both cut queries,
// and startSec alone decides its place in them.
QVariantMap cut(double startSec, const QString& label = u"run"_s)
{
    return {{u"teamId"_s, kTeam}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, startSec}, {u"label"_s, label}};
}

// The access rules read these documents; changing or deleting one is how the tests change what a
// caller may see.
QVariantMap member(const QString& role)
{
    return {{u"role"_s, role}};
}

// The uid field names whose session it is, which decides whether a player may read it.
QVariantMap session(const QString& uid)
{
    return {{u"uid"_s, uid}, {u"teamId"_s, kTeam}, {u"videoId"_s, u"v1"_s}, {u"secondsWatched"_s, 1.0}};
}

// Puts all writes into one batch, so that a step of a table is one commit however many documents
// it touches. The assertion sits in a helper: a failure is recorded, but it leaves only this
// function and not the calling test.
void commit(const DocumentStore& store, const QList<Write>& writes)
{
    platform::WriteBatch batch = store.batch();
    for (const Write& write : writes) {
        if (write.fields) {
            batch.set(store.doc(write.path), *write.fields);
        } else {
            batch.remove(store.doc(write.path));
        }
    }
    ASSERT_TRUE(succeeds(batch.commit()));
}

// The team: its owner, a coach, a player, a member who will be removed, and six cuts of one game.
QList<Write> teamSeed()
{
    QList<Write> writes{
        {u"teams/T"_s, QVariantMap{{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Hawks"_s}}},
        {u"teams/T/members/owner"_s, member(u"owner"_s)},
        {u"teams/T/members/coach"_s, member(u"coach"_s)},
        {u"teams/T/members/player"_s, member(u"player"_s)},
        {u"teams/T/members/leaving"_s, member(u"player"_s)},
        {u"teams/T/games/g1"_s, QVariantMap{{u"name"_s, u"Opener"_s}}},
        {u"filmWatch/T/sessions/s1"_s, session(u"player"_s)},
    };
    // Makes c1 to c6 with startSec 1 to 6, two more than the limited query takes, so that deleting
    // a cut from the window has another to bring in.
    for (int i = 1; i <= 6; ++i) {
        writes.append({u"filmCuts/c%1"_s.arg(i), cut(i)});
    }
    return writes;
}

// What one listener receives.
struct Heard {
    // Replaced by each snapshot, so it holds the newest result only.
    QList<DocumentSnapshot> documents;
    // Added to and never cleared, so a listener refused twice would show two entries.
    QStringList errors;
};

// One target as a store of one caller reads it: listened to, or read once.
struct Target {
    // Used only in failure messages.
    const char* name;
    // The callbacks keep the Heard pointer, so the object it points to must stay where it is for
    // as long as the listener lives.
    std::function<ListenerRegistration(const DocumentStore&, QObject*, Heard*)> listen;
    // Gives documents for queries and single documents alike, so that one comparison serves both.
    std::function<TaskOutcome<QList<DocumentSnapshot>>(const DocumentStore&)> read;
};

// Over the seeded cuts the window is c1 to c4. A cut placed before them pushes the last one out,
// and a deleted one lets the next in.
platform::Query windowOfCuts(const DocumentStore& store)
{
    return store.collection(u"filmCuts"_s).where(u"teamId"_s, QueryOperator::Equal, kTeam).orderBy(u"startSec"_s).limit(4);
}

// The same team's cuts without a limit, so each cut written by the steps has a place in this
// result.
platform::Query cutsOfGame(const DocumentStore& store)
{
    return store.collection(u"filmCuts"_s)
        .where(u"teamId"_s, QueryOperator::Equal, kTeam)
        .where(u"gameId"_s, QueryOperator::Equal, u"g1"_s)
        .orderBy(u"startSec"_s);
}

// Has no filter on uid, so a player's read covers other people's sessions as soon as there are
// some, and is then refused as a whole.
platform::Query sessions(const DocumentStore& store)
{
    return store.collection(u"filmWatch/T/sessions"_s);
}

// The query is built anew from the store passed in on each use. Listening and reading thus run the
// same query, each as the caller of its own store.
Target queryTarget(const char* name, platform::Query (*query)(const DocumentStore&))
{
    return {name,
            [query](const DocumentStore& store, QObject* context, Heard* heard) {
                return query(store).onSnapshot(
                    context, [heard](const QuerySnapshot& snapshot) { heard->documents = snapshot.documents(); },
                    [heard](const BackendError& error) { heard->errors.append(error.code()); });
            },
            [query](const DocumentStore& store) {
                // Carries the outcome over field by field, because the snapshot type has to become
                // a plain list; a refused read has a code and no value.
                const auto outcome = documentOutcomeOf(query(store).get());
                TaskOutcome<QList<DocumentSnapshot>> read{outcome.done, outcome.code, outcome.failure, std::nullopt};
                if (outcome.value) {
                    read.value = outcome.value->documents();
                }
                return read;
            }};
}

// A single document is handed on as a list of one, so that it can be described and compared like a
// query result.
Target documentTarget(const char* name, const QString& path)
{
    return {name,
            [path](const DocumentStore& store, QObject* context, Heard* heard) {
                return store.doc(path).onSnapshot(
                    context, [heard](const DocumentSnapshot& snapshot) { heard->documents = {snapshot}; },
                    [heard](const BackendError& error) { heard->errors.append(error.code()); });
            },
            [path](const DocumentStore& store) {
                const auto outcome = documentOutcomeOf(store.doc(path).get());
                TaskOutcome<QList<DocumentSnapshot>> read{outcome.done, outcome.code, outcome.failure, std::nullopt};
                if (outcome.value) {
                    read.value = QList<DocumentSnapshot>{*outcome.value};
                }
                return read;
            }};
}

} // namespace

// Listeners of the owner, a coach, a player, a member who is removed and an outsider on each
// target, through a sequence of changes made on the listeners' own connection and on another:
// after each, every listener holds what a fresh read by its caller holds, or has been refused
// once exactly when that read is refused.
TEST(DocumentListener, EveryListenerOfATargetHoldsWhatAFreshReadByItsCallerHolds)
{
    // The order matters: the expectations at the end pick callers by index, 0 for the owner up to
    // 4 for the outsider.
    const QStringList callers{u"owner"_s, u"coach"_s, u"player"_s, u"leaving"_s, u"outsider"_s};
    // Indexed by position as well: 2 is the watch sessions and 3 is the game document.
    const std::vector<Target> targets{
        queryTarget("the first cuts of the team (a limit)", &windowOfCuts),
        queryTarget("the cuts of a game", &cutsOfGame),
        queryTarget("the watch sessions (players see only their own)", &sessions),
        documentTarget("the game", u"teams/T/games/g1"_s),
    };
    // Creates m00 to m69 with startSec 50 to 119. They all enter the query by game but stay behind
    // the limited window, whose cuts start earlier.
    QList<Write> manyCuts;
    for (int i = 0; i < 70; ++i) {
        manyCuts.append({u"filmCuts/m%1"_s.arg(i, 2, 10, QLatin1Char('0')), cut(50.0 + i, u"pass"_s)});
    }
    // The steps run in order on one database and build on each other. The limited window goes from
    // c1 c2 c3 c4 to c0 c1 c2 c3 when c0 is added, to c0 c2 c3 c4 when c1 is deleted, and to c2 c3
    // c4 c5 when c0 moves to 40. Reordering steps changes what the later ones exercise.
    const struct {
        const char* what;
        QList<Write> writes;
    } steps[] = {
        {"a cut added inside the window", {{u"filmCuts/c0"_s, cut(0.5)}}},
        {"a cut changed in place", {{u"filmCuts/c2"_s, cut(2, u"screen"_s)}}},
        {"a cut of the window deleted (the window takes in the next)", {{u"filmCuts/c1"_s, std::nullopt}}},
        {"a cut moved past the window", {{u"filmCuts/c0"_s, cut(40)}}},
        {"a second session of the player", {{u"filmWatch/T/sessions/s2"_s, session(u"player"_s)}}},
        {"a session of the coach", {{u"filmWatch/T/sessions/s3"_s, session(u"coach"_s)}}},
        {"a member removed", {{u"teams/T/members/leaving"_s, std::nullopt}}},
        {"the coach made a player (a document the rules read)", {{u"teams/T/members/coach"_s, member(u"player"_s)}}},
        {"the team renamed (a document the rules read for everyone)",
         {{u"teams/T"_s, QVariantMap{{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Falcons"_s}}}}},
        {"the game renamed", {{u"teams/T/games/g1"_s, QVariantMap{{u"name"_s, u"Final"_s}}}}},
        {"more cuts at once than are brought up to date", manyCuts},
        {"a cut and the game together", {{u"filmCuts/c3"_s, cut(0.1)}, {u"teams/T/games/g1"_s, QVariantMap{{u"n"_s, 1}}}}},
    };
    // The whole table runs twice, each time on a new database, since the steps leave their changes
    // behind.
    for (const bool fromAnotherConnection : {false, true}) {
        SCOPED_TRACE(fromAnotherConnection ? "written through another connection" : "written through the listeners' own");
        TestDatabase db;
        db.database()->setRules(platform::FilmRoomRules::make());
        std::shared_ptr<platform::DocumentDatabase> other;
        DocumentStore writer = db.admin();
        // The second connection is held in a variable outside this block, so it stays open for the
        // whole pass.
        if (fromAnotherConnection) {
            other = db.openAnother();
            writer = DocumentStore(other, {}, DocumentStore::Access::Privileged);
        }
        // Seeded before anyone listens, so that the memberships the rules look up are there when
        // the first results are read.
        commit(db.admin(), teamSeed());

        QObject context;
        // heard[target][caller]
        std::vector<std::vector<Heard>> heard(targets.size(), std::vector<Heard>(callers.size()));
        std::vector<ListenerRegistration> registrations;
        // The grid above has its full size before this loop, because each listener is given the
        // address of its cell and a vector that grew would move the cells.
        for (std::size_t t = 0; t < targets.size(); ++t) {
            for (qsizetype c = 0; c < callers.size(); ++c) {
                registrations.push_back(targets[t].listen(db.storeFor(callers.at(c)), &context, &heard[t][c]));
            }
        }
        // Compares each listener with a read made at this moment by the same caller. An assertion
        // failing in here ends the lambda only, so the remaining steps still run.
        const auto check = [&](const char* after) {
            for (std::size_t t = 0; t < targets.size(); ++t) {
                for (qsizetype c = 0; c < callers.size(); ++c) {
                    SCOPED_TRACE(u"after %1: %2 of %3"_s.arg(QString::fromUtf8(after), callers.at(c),
                                                           QString::fromUtf8(targets[t].name))
                                     .toStdString());
                    const Heard& listener = heard[t][c];
                    const auto fresh = targets[t].read(db.storeFor(callers.at(c)));
                    ASSERT_TRUE(fresh.done);
                    // A refused read has no result to compare. The listener must hold the same
                    // code exactly once, and because this is checked again after later steps, a
                    // second error arriving then is caught as well. The documents it still holds
                    // from before the refusal are not looked at.
                    if (!fresh.code.isEmpty()) {
                        EXPECT_TRUE(waitUntil([&] { return !listener.errors.isEmpty(); }));
                        EXPECT_EQ(listener.errors, QStringList{fresh.code});
                        continue;
                    }
                    const QStringList expected = describe(*fresh.value);
                    // Waits rather than comparing at once, since a listener may still be on its
                    // way to the result that the fresh read already has.
                    EXPECT_TRUE(waitUntil([&] { return describe(listener.documents) == expected; }))
                        << "\n  listener " << describe(listener.documents).join(u' ').toStdString()
                        << "\n  fresh    " << expected.join(u' ').toStdString();
                    EXPECT_TRUE(listener.errors.isEmpty()) << listener.errors.join(u", "_s).toStdString();
                }
            }
        };
        // Checked before the first write, so that a wrong initial result is not blamed on a step.
        check("the listeners came");
        for (const auto& step : steps) {
            commit(writer, step.writes);
            check(step.what);
        }
        // The refusals the table goes through all came.
        EXPECT_EQ(heard[0][3].errors, QStringList{u"permission-denied"_s}); // removed member
        // As a player the coach may read only their own sessions, but s1 and s2 belong to the
        // player, so the unfiltered query is no longer allowed.
        EXPECT_EQ(heard[2][1].errors, QStringList{u"permission-denied"_s}); // coach made a player
        // The player's listener lasts while s1 and s2 are the only sessions, and ends when s3, the
        // coach's, joins the collection.
        EXPECT_EQ(heard[2][2].errors, QStringList{u"permission-denied"_s}); // another's session
        // The outsider has no membership document and is refused from the start, before the first
        // step.
        EXPECT_EQ(heard[3][4].errors, QStringList{u"permission-denied"_s}); // outsider
        // The owner's listener lives through the whole table, which shows that the refusals depend
        // on the caller and not on the target.
        EXPECT_TRUE(heard[1][0].errors.isEmpty());
    }
}

// Listeners of many callers on one query and on one document: a change of a document read once
// from the storage for all of them, not once per listener, and the documents the access rules read
// (the team, each caller's membership) not read again while they stay as they were; a change of
// one of those is read once too.
TEST(DocumentListener, ListenersOfOneTargetShareOneReadOfEachChange)
{
    TestDatabase db;
    // Shared between the test and the storage wrapper, because the database owns the wrapper and
    // the test can reach it only through these counts.
    const auto counts = std::make_shared<CountingDocumentStorage::Counts>();
    platform::DocumentDatabase::Options options;
    // Wraps the real storage so that reads are counted as they pass. A storage that fails to open
    // is passed on as null, with the error text left for the caller, instead of being wrapped.
    options.openStorage = [filePath = db.filePath(), counts](QString* error) -> std::unique_ptr<platform::DocumentStorage> {
        std::unique_ptr<platform::DocumentStorage> storage = openStorage(filePath, error);
        if (!storage) {
            return nullptr;
        }
        return std::make_unique<CountingDocumentStorage>(std::move(storage), counts);
    };
    QString error;
    // A second database on the same file. Only this one counts, so reads made by the other
    // connection while it writes stay out of the numbers.
    const std::shared_ptr<platform::DocumentDatabase> listening =
        platform::DocumentDatabase::open(db.filePath(), &error, options);
    ASSERT_TRUE(listening) << error.toStdString();
    listening->setRules(platform::FilmRoomRules::make());
    commit(db.admin(), teamSeed());
    QStringList callers{u"owner"_s, u"coach"_s, u"player"_s};
    QList<Write> members;
    // Nine more players make twelve callers, each with a cut listener and a game listener: 24 in
    // all. One read per listener would be far from the expected counts.
    for (int i = 0; i < 9; ++i) {
        callers.append(u"player%1"_s.arg(i));
        members.append({u"teams/T/members/player%1"_s.arg(i), member(u"player"_s)});
    }
    // The memberships must be committed before the listeners start, or the rules would refuse the
    // new players.
    commit(db.admin(), members);

    QObject context;
    // Sized once here, because the listeners keep pointers to the elements.
    std::vector<Heard> cuts(callers.size());
    std::vector<Heard> games(callers.size());
    std::vector<ListenerRegistration> registrations;
    for (qsizetype c = 0; c < callers.size(); ++c) {
        platform::Caller caller;
        caller.uid = callers.at(c);
        // Each listener gets a store with its own caller on the shared connection, so the target
        // is shared while access is judged per person.
        const DocumentStore store(listening, [caller] { return caller; });
        registrations.push_back(queryTarget("cuts", &cutsOfGame).listen(store, &context, &cuts[c]));
        registrations.push_back(documentTarget("game", u"teams/T/games/g1"_s).listen(store, &context, &games[c]));
    }
    // True only when the condition holds for each listener, so waiting on it lets the slowest one
    // catch up.
    const auto allHave = [&](const std::vector<Heard>& heard, const std::function<bool(const QList<DocumentSnapshot>&)>& holds) {
        return std::all_of(heard.cbegin(), heard.cend(), [&](const Heard& one) { return holds(one.documents); });
    };
    // The initial results must all be in before counting starts; a late first read would otherwise
    // be charged to the first change.
    ASSERT_TRUE(waitUntil([&] {
        return allHave(cuts, [](const auto& documents) { return documents.size() == 6; })
               && allHave(games, [](const auto& documents) { return documents.size() == 1; });
    }));

    // Each change is written by another connection, so that the listeners' own has to read it.
    const DocumentStore writer(db.database(), {}, DocumentStore::Access::Privileged);
    // Gives an empty string when the document is not in the result, so a condition waiting for a
    // label stays false until the cut has arrived with it.
    const auto labelOf = [](const QList<DocumentSnapshot>& documents, const QString& path) {
        for (const DocumentSnapshot& document : documents) {
            if (document.path() == path) {
                return document.get(u"label"_s).toString();
            }
        }
        return QString();
    };
    // Each condition is false before its own write, so waiting on it proves that the change
    // arrived: c9 takes the cuts from 6 to 7, and its deletion takes them back to 6. Role and team
    // changes leave the cuts as they are, so those two steps also write a cut with a new label to
    // have something to wait for. They therefore cost two reads, one for each document written.
    const struct {
        const char* what;
        QList<Write> writes;
        std::function<bool()> heardEverywhere;
    } changes[] = {
        {"a cut changed",
         {{u"filmCuts/c2"_s, cut(2, u"screen"_s)}},
         [&] { return allHave(cuts, [&](const auto& documents) { return labelOf(documents, u"filmCuts/c2"_s) == u"screen"_s; }); }},
        {"a cut added",
         {{u"filmCuts/c9"_s, cut(9, u"draw"_s)}},
         [&] { return allHave(cuts, [](const auto& documents) { return documents.size() == 7; }); }},
        {"the game changed",
         {{u"teams/T/games/g1"_s, QVariantMap{{u"name"_s, u"Final"_s}}}},
         [&] { return allHave(games, [](const auto& documents) { return documents.value(0).get(u"name"_s) == u"Final"_s; }); }},
        {"a cut deleted",
         {{u"filmCuts/c9"_s, std::nullopt}},
         [&] { return allHave(cuts, [](const auto& documents) { return documents.size() == 6; }); }},
        {"a player made a coach (the rules read it for that caller)",
         {{u"teams/T/members/player3"_s, member(u"coach"_s)}, {u"filmCuts/c3"_s, cut(3, u"option"_s)}},
         [&] { return allHave(cuts, [&](const auto& documents) { return labelOf(documents, u"filmCuts/c3"_s) == u"option"_s; }); }},
        {"the team renamed (the rules read it for everyone)",
         {{u"teams/T"_s, QVariantMap{{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Falcons"_s}}}, {u"filmCuts/c4"_s, cut(4, u"trap"_s)}},
         [&] { return allHave(cuts, [&](const auto& documents) { return labelOf(documents, u"filmCuts/c4"_s) == u"trap"_s; }); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // Only the difference is compared, so the initial reads and those of earlier changes do
        // not matter.
        const int before = counts->documentReads.load();
        commit(writer, change.writes);
        // Counting has to wait until the last listener has its result; before that, a surplus read
        // could still be to come.
        ASSERT_TRUE(waitUntil(change.heardEverywhere));
        // Every document the change wrote read once, however many listen.
        EXPECT_EQ(counts->documentReads.load() - before, change.writes.size());
        // Both kinds of listener must stay unrefused, including the one whose caller has just
        // changed role.
        for (const auto* heard : {&cuts, &games}) {
            for (const Heard& one : *heard) {
                EXPECT_TRUE(one.errors.isEmpty());
            }
        }
    }
}
