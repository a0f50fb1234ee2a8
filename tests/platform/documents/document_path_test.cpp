/*
 * Checks how slash-separated document paths and dotted field paths are parsed, compared and
 * refused. The first test works on path text alone. The second seeds a database and builds
 * references from bad identifiers, expecting reads, writes and removals to fail with
 * invalid-argument and the seeded documents to keep their values. The last one sets field paths
 * made from dotted text against those made from explicit segments.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_path.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::DocumentPath;
using platform::FieldPath;

TEST(DocumentPath, AcceptsCollectionsAndDocumentsAtAnyDepthAndRefusesBadSegments)
{
    EXPECT_TRUE(DocumentPath::parse(u"teams"_s).isCollection());
    EXPECT_TRUE(DocumentPath::parse(u"teams/T1"_s).isDocument());
    EXPECT_TRUE(DocumentPath::parse(u"filmWatch/T1/summary/g1/cuts/c1"_s).isDocument());
    EXPECT_EQ(DocumentPath::parse(u"teams/T1/members"_s).parent().toString(), u"teams/T1"_s);
    EXPECT_TRUE(DocumentPath::parse(u"a b/ü.x/..."_s).isValid()) << "dots inside a segment are fine";
    for (const QString& bad : {u""_s, u"/teams"_s, u"teams/"_s, u"teams//T1"_s, u"teams/./T1"_s, u"teams/../users"_s,
                               u".."_s}) {
        SCOPED_TRACE(bad.toStdString());
        const DocumentPath path = DocumentPath::parse(bad);
        EXPECT_FALSE(path.isValid());
        EXPECT_FALSE(path.error().isEmpty());
    }
    EXPECT_FALSE(DocumentPath::parse(u"teams"_s).child(u"a/b"_s).isValid());
    // Paths compare segment by segment. As plain text the second path would come first, since '-'
    // (0x2D) sorts before '/' (0x2F); by segments "T1" is a prefix of "T1-a" and so comes before
    // it.
    EXPECT_LT(DocumentPath::compare(u"teams/T1/members/x"_s, u"teams/T1-a/members/a"_s), 0);
    EXPECT_LT(DocumentPath::compare(u"teams/T1"_s, u"teams/T1/members/a"_s), 0);
}

TEST(DocumentPath, ABadIdentifierNeverReachesAnotherDocument)
{
    TestDatabase db;
    db.seed(u"users/u2"_s, {{u"n"_s, 2}});
    db.seed(u"users/u1/plays/x"_s, {{u"n"_s, 1}});
    const auto plays = db.storeFor(u"u1"_s).collection(u"users/u1/plays"_s);
    // Resolved like a file path, users/u1/plays/../../u2 would end at users/u2, a document of
    // another user. The identifier must be refused as it stands, never resolved.
    for (const QString& id : {u"../../u2"_s, u".."_s, u"."_s, u""_s, u"x/y"_s, u"x/"_s}) {
        SCOPED_TRACE(id.toStdString());
        const auto reference = plays.doc(id);
        EXPECT_FALSE(reference.isValid());
        EXPECT_EQ(failureCode(reference.set({{u"n"_s, 9}})), u"invalid-argument"_s);
        EXPECT_EQ(failureCode(reference.get()), u"invalid-argument"_s);
        EXPECT_EQ(failureCode(reference.remove()), u"invalid-argument"_s);
        EXPECT_EQ(failureCode(reference.collection(u"c"_s).get()), u"invalid-argument"_s);
    }
    EXPECT_EQ(failureCode(db.admin().doc(u"users"_s).get()), u"invalid-argument"_s) << "a collection is no document";
    EXPECT_EQ(failureCode(db.admin().collection(u"users/u2"_s).get()), u"invalid-argument"_s);
    EXPECT_EQ(db.read(u"users/u2"_s).value(u"n"_s).toInt(), 2);
    EXPECT_EQ(db.read(u"users/u1/plays/x"_s).value(u"n"_s).toInt(), 1);
}

TEST(FieldPath, DottedTextAndExplicitSegmentsStayDistinct)
{
    EXPECT_EQ(FieldPath::fromDotted(u"a.b"_s).segments(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_NE(FieldPath{u"a.b"_s}.toString(), FieldPath::fromDotted(u"a.b"_s).toString());
    EXPECT_NE(FieldPath{u"__name__"_s}.toString(), FieldPath::documentId().toString());
    EXPECT_EQ((FieldPath{u"slots"_s, u"0/3/2"_s}.toString()), u"slots.`0/3/2`"_s);
    // "slots.0/3/2" is refused here although the segment "0/3/2" is accepted above: names with
    // special characters must be given as explicit segments, which toString() then puts in
    // backquotes.
    for (const QString& bad : {u""_s, u"a..b"_s, u".a"_s, u"a."_s, u"slots.0/3/2"_s, u"a[0]"_s, u"a*"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(FieldPath::fromDotted(bad).isValid());
    }
    EXPECT_FALSE(FieldPath{QString()}.isValid());
    EXPECT_TRUE((FieldPath{u"a"_s}.isPrefixOf(FieldPath{u"a"_s, u"b"_s})));
    EXPECT_FALSE((FieldPath{u"a"_s, u"b"_s}.isPrefixOf(FieldPath{u"a"_s})));
}
