#include <platform/documents/document_values.h>
#include <platform/documents/field_index.h>
#include <platform/documents/timestamp.h>
#include <platform/random_source.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using platform::FieldIndex;

namespace {
namespace field_index_test {

// A scalar that often equals another one for queries: small integers and the same numbers as
// doubles, numbers at the edge of what a double holds exactly, NaN, -0.0, short texts, booleans,
// nulls and timestamps.
QVariant sampleScalar(platform::SeededRandomSource& random)
{
    const qint64 big = qint64(1) << 53;
    switch (random.uniform(10)) {
    case 0: return QVariant(qint64(random.uniform(20)));
    case 1: return QVariant(double(random.uniform(20)));
    case 2: return QVariant(double(random.uniform(40)) / 2.0);
    case 3: return QVariant(big + qint64(random.uniform(3)));
    case 4: return QVariant(double(big) + double(random.uniform(3)) * 2.0);
    case 5: return random.uniform(2) == 0 ? QVariant(std::numeric_limits<double>::quiet_NaN()) : QVariant(-0.0);
    case 6: return QVariant(u"t%1"_s.arg(random.uniform(8)));
    case 7: return QVariant(random.uniform(2) == 0);
    case 8: return QVariant();
    default: return QVariant::fromValue(platform::Timestamp::fromMicros(qint64(random.uniform(5))));
    }
}

// The index holds a document as one entry per key: of an array's elements, every one that queries
// find equal to an earlier one shares that one's entry, and no two entries share a key.
TEST(FieldIndex, AnArrayHasOneEntryForEachSetOfElementsQueriesFindEqual)
{
    platform::SeededRandomSource random(2718);
    for (int round = 0; round < 200; ++round) {
        QVariantList elements;
        for (quint32 i = random.uniform(60); i > 0; --i) {
            elements.append(sampleScalar(random));
        }
        const QVariantMap fields{{u"l"_s, elements}, {u"n"_s, 1}, {u"m"_s, QVariantMap{{u"l"_s, elements}}}};
        const QList<FieldIndex::Entry> entries = FieldIndex::entriesOf(fields);
        for (qsizetype a = 0; a < entries.size(); ++a) {
            for (qsizetype b = a + 1; b < entries.size(); ++b) {
                ASSERT_FALSE(FieldIndex::sameKey(entries.at(a), entries.at(b))) << "round " << round;
            }
        }
        // Each element's entry is the first element equal to it, in the array's order.
        QVariantList firsts;
        for (const QVariant& element : elements) {
            const bool seen = std::any_of(firsts.cbegin(), firsts.cend(), [&](const QVariant& first) {
                return platform::document_values::equalForQuery(first, element);
            });
            if (!seen) {
                firsts.append(element);
            }
        }
        QVariantList entered;
        for (const FieldIndex::Entry& entry : entries) {
            if (entry.field == u"l"_s && entry.element) {
                entered.append(entry.value);
            }
        }
        ASSERT_EQ(entered.size(), firsts.size()) << "round " << round;
        for (qsizetype i = 0; i < firsts.size(); ++i) {
            EXPECT_TRUE(platform::document_values::identical(entered.at(i), firsts.at(i))) << "round " << round;
        }
    }
}

} // namespace field_index_test
} // namespace
