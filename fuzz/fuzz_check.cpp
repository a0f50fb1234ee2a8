/*
 * Holds the checks that the fuzz targets share. The two require functions print to stderr and
 * abort, so a broken property ends the run at the input that caused it. sameValue walks two
 * variants together, calling itself for list items and for map keys and values, and stops at the
 * first difference.
 */
#include "fuzz_check.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "Broken: %s\n", what);
        std::abort();
    }
}

void requireReason(const QString& reason, const char* reader)
{
    if (reason.isEmpty()) {
        std::fprintf(stderr, "Broken: %s refused its input without a reason\n", reader);
        std::abort();
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType()) {
        return false;
    }
    // The kinds are equal from here on, so switching on a alone is enough and both sides convert
    // alike.
    switch (a.typeId()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case QMetaType::QString: {
        const QString x = a.toString();
        const QString y = b.toString();
        // Sizes count 16-bit units, hence the doubling: 3 units compare 6 bytes. Checking the
        // sizes first keeps memcmp inside both texts.
        return x.size() == y.size() && std::memcmp(x.utf16(), y.utf16(), static_cast<size_t>(x.size()) * 2) == 0;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size()) {
            return false;
        }
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x.at(i), y.at(i))) {
                return false;
            }
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size()) {
            return false;
        }
        // QVariantMap iterates in key order, so equal maps line up pair by pair, and the equal
        // sizes keep j from passing its end.
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (!sameValue(QVariant(i.key()), QVariant(j.key())) || !sameValue(i.value(), j.value())) {
                return false;
            }
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace fuzz
