#include <app/models/film/document_list_cache.h>
#include <app/models/film/film_cut.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;
using platform::DocumentSnapshot;

namespace {

DocumentSnapshot cutAt(const QString& id, qint64 version, const QVariant& start)
{
    return DocumentSnapshot(u"filmCuts/"_s + id, true, {{u"startSec"_s, start}}, {}, {}, version);
}

} // namespace

// Each read of a live query's results answers what reading every document afresh answers.
TEST(DocumentListCache, EachReadAnswersWhatAFreshReadAnswers)
{
    const struct {
        const char* what;
        QList<DocumentSnapshot> documents;
    } reads[] = {
        {"the first result", {cutAt(u"c1"_s, 1, 1.0), cutAt(u"c2"_s, 2, 4.0)}},
        {"one changed, the order turned", {cutAt(u"c2"_s, 2, 4.0), cutAt(u"c1"_s, 3, 2.0)}},
        {"one gone, one made by hand", {cutAt(u"c1"_s, 3, 2.0), cutAt(u"c3"_s, 0, 7.0)}},
        {"the hand-made one changed without a version", {cutAt(u"c1"_s, 3, 2.0), cutAt(u"c3"_s, 0, 8.0)}},
        {"a document that does not read", {cutAt(u"c1"_s, 3, 2.0), cutAt(u"c4"_s, 5, u"soon"_s)}},
        {"after the failure", {cutAt(u"c1"_s, 3, 2.0), cutAt(u"c2"_s, 2, 4.0)}},
        {"a gone document back at a new version", {cutAt(u"c2"_s, 6, 9.0)}},
        {"nothing", {}},
    };
    DocumentListCache<FilmCut> cache;
    for (const auto& read : reads) {
        const DocumentReadResult<QList<FilmCut>> cached = cache.read(read.documents);
        const DocumentReadResult<QList<FilmCut>> fresh = readDocuments<FilmCut>(read.documents);
        ASSERT_EQ(cached.ok(), fresh.ok()) << read.what;
        if (fresh.ok()) {
            EXPECT_TRUE(cached.value() == fresh.value()) << read.what;
        } else {
            EXPECT_EQ(cached.error().message(), fresh.error().message()) << read.what;
        }
    }
    EXPECT_EQ(cache.size(), 0);
}

TEST(DocumentListCache, ADocumentBackAtTheVersionItWasReadAtIsNotReadAgain)
{
    DocumentListCache<FilmCut> cache;
    ASSERT_TRUE(cache.read({cutAt(u"c1"_s, 7, 1.0)}).ok());
    // The database never gives one version two contents; the cache trusts that.
    const DocumentReadResult<QList<FilmCut>> again = cache.read({cutAt(u"c1"_s, 7, 99.0), cutAt(u"c2"_s, 8, 3.0)});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().at(0).startSec, 1.0);
    EXPECT_EQ(again.value().at(1).startSec, 3.0);
}

// However the documents come back (in the order of the last read, a few moved, or all turned
// around), each read answers what a fresh read answers. One commit gives all the documents it
// writes one version, so only the path tells them apart.
TEST(DocumentListCache, ReadsInAnyNewOrderAnswerWhatAFreshReadAnswers)
{
    QList<DocumentSnapshot> inOrder;
    for (int i = 0; i < 12; ++i) {
        inOrder.append(cutAt(u"c%1"_s.arg(i, 2, 10, QLatin1Char('0')), 10, double(i)));
    }
    QList<DocumentSnapshot> turned(inOrder.crbegin(), inOrder.crend());
    turned[3] = cutAt(turned.at(3).id(), 50, 40.0);
    QList<DocumentSnapshot> oneMoved = turned;
    oneMoved.move(0, 8);
    oneMoved.insert(5, cutAt(u"new"_s, 60, 3.5));
    oneMoved[9] = cutAt(oneMoved.at(9).id(), 61, 41.0);
    DocumentListCache<FilmCut> cache;
    for (const QList<DocumentSnapshot>& documents : {inOrder, turned, oneMoved, inOrder}) {
        const DocumentReadResult<QList<FilmCut>> cached = cache.read(documents);
        ASSERT_TRUE(cached.ok());
        EXPECT_TRUE(cached.value() == readDocuments<FilmCut>(documents).value());
        EXPECT_EQ(cache.size(), documents.size());
    }
}

// A document back at the version it was read at gives the value read then, wherever the commit's
// run of changes lies: at the start, the end, in the middle, in two places or all over, and
// whether or not its neighbours were written by one commit (one version). Each
// unchanged document comes back here with other contents under its old version, so a value that
// was read again instead of taken over shows.
TEST(DocumentListCache, OnlyDocumentsAtANewVersionAreReadAgainWhereverTheyLie)
{
    const auto cuts = [](QList<std::pair<int, qint64>> places, double shift) {
        QList<DocumentSnapshot> documents;
        for (const auto& [index, version] : places) {
            documents.append(cutAt(u"c%1"_s.arg(index, 2, 10, QLatin1Char('0')), version, index + shift));
        }
        return documents;
    };
    QList<std::pair<int, qint64>> first;
    for (int i = 0; i < 10; ++i) {
        first.append({i, 1});
    }
    // The plays 50 to 61 at `version` between `before` and `after`; `changed` at version 8.
    const auto withMany = [](QList<std::pair<int, qint64>> before, qint64 version,
                             const QList<std::pair<int, qint64>>& after, int changed = -1) {
        for (int index = 50; index <= 61; ++index) {
            before.append({index, index == changed ? 8 : version});
        }
        return before + after;
    };
    const struct {
        const char* what;
        QList<std::pair<int, qint64>> places;
        // The documents read again: the new version's value (index + 0.5) instead of the old one.
        QList<int> readAgain;
    } reads[] = {
        {"a play is split in the middle", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {40, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, {4, 40}},
        {"the first play changes", {{0, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {40, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, {0}},
        {"the last play goes", {{0, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {40, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}, {}},
        {"a play in the middle goes, its neighbours of the same commit", {{0, 3}, {1, 1}, {3, 1}, {4, 2}, {40, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}, {}},
        {"a play is added at the end", {{0, 3}, {1, 1}, {3, 1}, {4, 2}, {40, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {90, 4}}, {90}},
        {"two plays far apart change", {{0, 3}, {1, 5}, {3, 1}, {4, 2}, {40, 2}, {5, 1}, {6, 1}, {7, 5}, {8, 1}, {90, 4}}, {1, 7}},
        {"the plays come back turned around", {{90, 4}, {8, 1}, {7, 5}, {6, 1}, {5, 1}, {40, 2}, {4, 2}, {3, 1}, {1, 5}, {0, 3}}, {}},
        {"a play moves from the end to the start at a new version", {{6, 6}, {90, 4}, {8, 1}, {7, 5}, {5, 1}, {40, 2}, {4, 2}, {3, 1}, {1, 5}, {0, 3}}, {6}},
        {"many plays are added in the middle by one commit", withMany({{6, 6}, {90, 4}, {8, 1}, {7, 5}}, 7, {{5, 1}, {40, 2}, {4, 2}, {3, 1}, {1, 5}, {0, 3}}), {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61}},
        {"one of them changes", withMany({{6, 6}, {90, 4}, {8, 1}, {7, 5}}, 7, {{5, 1}, {40, 2}, {4, 2}, {3, 1}, {1, 5}, {0, 3}}, 53), {53}},
        {"all of them go but one", {{6, 6}, {90, 4}, {8, 1}, {7, 5}, {55, 7}, {5, 1}, {40, 2}, {4, 2}, {3, 1}, {1, 5}, {0, 3}}, {}},
    };
    DocumentListCache<FilmCut> cache;
    ASSERT_TRUE(cache.read(cuts(first, 0.0)).ok());
    // What each play's value is after the reads so far: its index plus the shift it was read with.
    QHash<int, double> shown;
    for (const auto& [index, version] : first) {
        shown.insert(index, index + 0.0);
    }
    for (const auto& read : reads) {
        for (int index : read.readAgain) {
            shown.insert(index, index + 0.5);
        }
        QList<DocumentSnapshot> documents = cuts(read.places, 0.75);
        for (qsizetype at = 0; at < documents.size(); ++at) {
            const int index = read.places.at(at).first;
            if (read.readAgain.contains(index)) {
                documents[at] = cutAt(documents.at(at).id(), read.places.at(at).second, index + 0.5);
            }
        }
        const DocumentReadResult<QList<FilmCut>> cached = cache.read(documents);
        ASSERT_TRUE(cached.ok()) << read.what;
        ASSERT_EQ(cached.value().size(), read.places.size()) << read.what;
        for (qsizetype at = 0; at < read.places.size(); ++at) {
            const int index = read.places.at(at).first;
            EXPECT_EQ(cached.value().at(at).id, documents.at(at).id()) << read.what;
            EXPECT_EQ(cached.value().at(at).startSec, shown.value(index)) << read.what << ", play " << index;
        }
        EXPECT_EQ(cache.size(), documents.size()) << read.what;
    }
}

// A read names the documents it took over unchanged at the start and at the end of the results
// (same path, same version), and only those; a failed read names nothing and leaves the next read
// to count from the last good one.
TEST(DocumentListCache, AReadNamesTheUnchangedDocumentsAtTheStartAndTheEnd)
{
    const auto documents = [](const QList<std::pair<int, qint64>>& places) {
        QList<DocumentSnapshot> read;
        for (const auto& [index, version] : places) {
            read.append(index < 0 ? cutAt(u"bad"_s, version, u"soon"_s) : cutAt(u"c%1"_s.arg(index), version, double(index)));
        }
        return read;
    };
    const struct {
        const char* what;
        QList<std::pair<int, qint64>> places;
        bool ok;
        qsizetype head;
        qsizetype tail;
    } reads[] = {
        {"the first read", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, true, 0, 0},
        {"a split in the middle", {{0, 1}, {1, 1}, {2, 2}, {20, 2}, {3, 1}, {4, 1}}, true, 2, 2},
        {"the first play changes", {{0, 3}, {1, 1}, {2, 2}, {20, 2}, {3, 1}, {4, 1}}, true, 0, 5},
        {"the last play goes", {{0, 3}, {1, 1}, {2, 2}, {20, 2}, {3, 1}}, true, 5, 0},
        {"a play in the middle goes", {{0, 3}, {1, 1}, {20, 2}, {3, 1}}, true, 2, 2},
        {"a document that does not read", {{0, 3}, {-1, 4}, {3, 1}}, false, 0, 0},
        {"counted from the last good read", {{0, 3}, {1, 1}, {3, 1}}, true, 2, 1},
        {"a play without a version is never taken over", {{0, 3}, {1, 0}, {3, 1}}, true, 1, 1},
        {"nothing", {}, true, 0, 0},
        {"after nothing", {{0, 3}}, true, 0, 0},
    };
    DocumentListCache<FilmCut> cache;
    for (const auto& read : reads) {
        const DocumentReadResult<ListUpdate<FilmCut>> update = cache.readUpdate(documents(read.places));
        ASSERT_EQ(update.ok(), read.ok) << read.what;
        if (!read.ok) {
            continue;
        }
        EXPECT_EQ(update.value().head, read.head) << read.what;
        EXPECT_EQ(update.value().tail, read.tail) << read.what;
        EXPECT_TRUE(update.value().items == readDocuments<FilmCut>(documents(read.places)).value()) << read.what;
    }
}

// The cache changes its values in place, read by read: random runs of documents made, changed,
// gone or failing to read, anywhere in the results, each answer what a fresh read answers, with
// the head and tail it names unchanged, and an answer kept by its reader stays what it was however
// the cache changes after it.
TEST(DocumentListCache, RandomRunsChangedInPlaceAnswerWhatAFreshReadAnswersAndKeptAnswersStay)
{
    std::mt19937 random(1217);
    QList<DocumentSnapshot> documents;
    qint64 version = 1;
    int made = 0;
    for (int i = 0; i < 30; ++i) {
        ++made;
        documents.append(cutAt(u"c%1"_s.arg(made), version, double(made)));
    }
    DocumentListCache<FilmCut> cache;
    QList<FilmCut> last;
    std::vector<std::pair<QList<FilmCut>, QList<FilmCut>>> kept;
    for (int step = 0; step < 300; ++step) {
        QList<DocumentSnapshot> next = documents;
        if (step > 0) {
            ++version;
            const qsizetype from = std::uniform_int_distribution<qsizetype>(0, next.size())(random);
            const qsizetype removed =
                std::uniform_int_distribution<qsizetype>(0, std::min<qsizetype>(3, next.size() - from))(random);
            const int changed = std::uniform_int_distribution<int>(0, 2)(random);
            next.remove(from, removed);
            for (int i = 0; i < changed && from + i < next.size(); ++i) {
                next[from + i] = cutAt(next.at(from + i).id(), version, next.at(from + i).data().value(u"startSec"_s).toDouble() + 0.25);
            }
            const int added = std::uniform_int_distribution<int>(0, 3)(random);
            for (int i = 0; i < added; ++i) {
                ++made;
                next.insert(from, cutAt(u"c%1"_s.arg(made), version, double(made)));
            }
            if (std::uniform_int_distribution<int>(0, 9)(random) == 0 && !next.isEmpty()) {
                const qsizetype bad = std::uniform_int_distribution<qsizetype>(0, next.size() - 1)(random);
                next[bad] = cutAt(next.at(bad).id(), version, u"soon"_s);
            }
        }
        const DocumentReadResult<ListUpdate<FilmCut>> update = cache.readUpdate(next);
        const DocumentReadResult<QList<FilmCut>> fresh = readDocuments<FilmCut>(next);
        ASSERT_EQ(update.ok(), fresh.ok()) << "step " << step;
        if (!fresh.ok()) {
            continue;
        }
        const ListUpdate<FilmCut>& value = update.value();
        ASSERT_TRUE(value.items == fresh.value()) << "step " << step;
        ASSERT_LE(value.head + value.tail, std::min(value.items.size(), last.size())) << "step " << step;
        EXPECT_TRUE(std::equal(value.items.cbegin(), value.items.cbegin() + value.head, last.cbegin())) << "step " << step;
        EXPECT_TRUE(std::equal(value.items.cend() - value.tail, value.items.cend(), last.cend() - value.tail))
            << "step " << step;
        last = fresh.value();
        documents = next;
        // Some answers are kept a while, with a copy of their own made apart from the cache.
        if (step % 7 == 0) {
            QList<FilmCut> own = fresh.value();
            own.detach();
            kept.emplace_back(value.items, own);
        }
    }
    for (const auto& [answer, own] : kept) {
        EXPECT_TRUE(answer == own);
    }
}
