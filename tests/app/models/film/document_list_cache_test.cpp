#include <app/models/film/document_list_cache.h>
#include <app/models/film/film_cut.h>

#include <gtest/gtest.h>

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
