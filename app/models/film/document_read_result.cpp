/*
 * Words a read failure and moves it outward: each step returns a changed copy, so the original
 * error stays as it was.
 */
#include "document_read_result.h"

using namespace Qt::StringLiterals;

QString DocumentReadError::message() const
{
    const QString keyPart = u'"' + key + u"\" "_s + reason;
    if (document.isEmpty()) {
        return keyPart;
    }
    return u"document \""_s + document + u"\": "_s + keyPart;
}

DocumentReadError DocumentReadError::under(const QString& keyPrefix) const
{
    DocumentReadError nested = *this;
    // An empty key takes the prefix alone, without a dangling dot.
    nested.key = key.isEmpty() ? keyPrefix : keyPrefix + u'.' + key;
    return nested;
}

DocumentReadError DocumentReadError::inDocument(const QString& documentName) const
{
    DocumentReadError placed = *this;
    placed.document = documentName;
    return placed;
}
