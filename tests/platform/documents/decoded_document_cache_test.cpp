#include <platform/documents/decoded_document_cache.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using platform::DecodedDocumentCache;

namespace {

struct Kept {
    const char* path;
    const char* bytes;
};

// Keeps each document in turn, its fields naming its bytes.
void keepAll(DecodedDocumentCache& cache, const std::vector<Kept>& documents)
{
    for (const Kept& document : documents) {
        cache.keep(QByteArrayView(document.path), QByteArrayView(document.bytes), QString::fromUtf8(document.path),
                   {{u"bytes"_s, QString::fromUtf8(document.bytes)}});
    }
}

// The paths (in the order asked) that the cache answers for with the given bytes.
std::string found(const DecodedDocumentCache& cache, const std::vector<Kept>& asked)
{
    std::string answer;
    for (const Kept& document : asked) {
        const DecodedDocumentCache::Document* kept = cache.find(QByteArrayView(document.path), QByteArrayView(document.bytes));
        if (kept == nullptr) {
            continue;
        }
        EXPECT_EQ(kept->path, QString::fromUtf8(document.path));
        EXPECT_EQ(kept->fields.value(u"bytes"_s).toString(), QString::fromUtf8(document.bytes));
        answer += (answer.empty() ? "" : " ") + std::string(document.path);
    }
    return answer;
}

} // namespace

// A document is found only under its own path and with exactly the bytes it was kept with; the
// oldest go first once there are more documents or more bytes than the bounds allow, and a
// document too large is never kept.
TEST(DecodedDocumentCache, FindsADocumentOnlyByItsPathAndExactBytesWithinItsBounds)
{
    const struct {
        const char* name;
        qsizetype maxDocuments;
        qsizetype maxBytes;
        qsizetype maxDocumentBytes;
        std::vector<Kept> kept;
        std::vector<Kept> asked;
        std::string expected;
        qsizetype size;
        qsizetype bytes;
    } cases[] = {
        {"found by path and bytes", 8, 100, 10, {{"c/a", "111"}, {"c/b", "22"}},
         {{"c/a", "111"}, {"c/b", "22"}}, "c/a c/b", 2, 5},
        {"other bytes, a longer or shorter copy, another path", 8, 100, 10, {{"c/a", "111"}},
         {{"c/a", "112"}, {"c/a", "1111"}, {"c/a", "11"}, {"c/b", "111"}, {"c/", "111"}}, "", 1, 3},
        {"kept again with other bytes replaces the first", 8, 100, 10, {{"c/a", "111"}, {"c/a", "2222"}},
         {{"c/a", "111"}, {"c/a", "2222"}}, "c/a", 1, 4},
        {"beyond the number of documents the oldest go", 2, 100, 10, {{"c/a", "1"}, {"c/b", "2"}, {"c/c", "3"}},
         {{"c/a", "1"}, {"c/b", "2"}, {"c/c", "3"}}, "c/b c/c", 2, 2},
        {"a document kept again counts from then", 2, 100, 10,
         {{"c/a", "1"}, {"c/b", "2"}, {"c/a", "1"}, {"c/c", "3"}},
         {{"c/a", "1"}, {"c/b", "2"}, {"c/c", "3"}}, "c/a c/c", 2, 2},
        {"beyond the bytes the oldest go", 8, 6, 10, {{"c/a", "111"}, {"c/b", "222"}, {"c/c", "33"}},
         {{"c/a", "111"}, {"c/b", "222"}, {"c/c", "33"}}, "c/b c/c", 2, 5},
        {"a document too large is not kept", 8, 100, 3, {{"c/a", "1111"}, {"c/b", "222"}},
         {{"c/a", "1111"}, {"c/b", "222"}}, "c/b", 1, 3},
        {"empty bytes are bytes like any other", 8, 100, 10, {{"c/a", ""}}, {{"c/a", ""}, {"c/a", "0"}}, "c/a", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedDocumentCache cache(c.maxDocuments, c.maxBytes, c.maxDocumentBytes);
        keepAll(cache, c.kept);
        EXPECT_EQ(found(cache, c.asked), c.expected);
        EXPECT_EQ(cache.size(), c.size);
        EXPECT_EQ(cache.bytes(), c.bytes);
        cache.clear();
        EXPECT_EQ(found(cache, c.asked), "");
        EXPECT_EQ(cache.size(), 0);
        EXPECT_EQ(cache.bytes(), 0);
    }
}

// Paths kept again and again leave the order behind them; the cache stays within its bounds and
// still drops its oldest document first.
TEST(DecodedDocumentCache, KeepingTheSamePathsAgainAndAgainStaysWithinTheBounds)
{
    DecodedDocumentCache cache(3, 1000, 100);
    for (int round = 0; round < 500; ++round) {
        const QByteArray bytes = QByteArray::number(round);
        cache.keep("c/a", bytes, u"c/a"_s, {});
        cache.keep("c/b", bytes, u"c/b"_s, {});
        EXPECT_EQ(cache.size(), 2);
        EXPECT_EQ(cache.bytes(), 2 * bytes.size());
    }
    cache.keep("c/c", "x", u"c/c"_s, {});
    cache.keep("c/d", "y", u"c/d"_s, {});
    EXPECT_EQ(cache.find("c/a", "499"), nullptr);
    EXPECT_NE(cache.find("c/b", "499"), nullptr);
    EXPECT_NE(cache.find("c/c", "x"), nullptr);
    EXPECT_NE(cache.find("c/d", "y"), nullptr);
    EXPECT_EQ(cache.size(), 3);
}

// What the cache drops to make room (the oldest, or a path kept again with new bytes) is set
// aside, not freed inside the read that made room; freeDropped frees it in pieces, oldest first,
// and beyond kMaxDroppedDocuments it is freed at once.
TEST(DecodedDocumentCache, DroppedDocumentsWaitForFreeDroppedWithinTheirBound)
{
    DecodedDocumentCache cache(2, 100, 10);
    // Each path's text stays shared with the cache for as long as the cache holds its document.
    QString a = QString::fromUtf8("c/a");
    QString b = QString::fromUtf8("c/b");
    QString c = QString::fromUtf8("c/c");
    ASSERT_TRUE(a.isDetached());
    cache.keep("c/a", "1", a, {});
    cache.keep("c/b", "2", b, {});
    cache.keep("c/c", "3", c, {});
    cache.keep("c/b", "22", b, {});
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.bytes(), 3);
    EXPECT_EQ(cache.find("c/a", "1"), nullptr);
    EXPECT_EQ(cache.droppedCount(), 2);
    EXPECT_FALSE(a.isDetached());

    EXPECT_TRUE(cache.freeDropped(1));
    EXPECT_TRUE(a.isDetached());
    EXPECT_EQ(cache.droppedCount(), 1);
    EXPECT_FALSE(cache.freeDropped(5));
    EXPECT_EQ(cache.droppedCount(), 0);
    EXPECT_FALSE(cache.freeDropped(5));
    EXPECT_NE(cache.find("c/b", "22"), nullptr);
    EXPECT_NE(cache.find("c/c", "3"), nullptr);

    DecodedDocumentCache small(1, 100, 10);
    for (qsizetype i = 0; i < DecodedDocumentCache::kMaxDroppedDocuments + 10; ++i) {
        small.keep("c/a", QByteArray::number(i % 7), a, {});
    }
    EXPECT_EQ(small.droppedCount(), DecodedDocumentCache::kMaxDroppedDocuments);
    EXPECT_EQ(small.size(), 1);
    small.clear();
    EXPECT_EQ(small.droppedCount(), 0);
    EXPECT_EQ(small.bytes(), 0);
}
