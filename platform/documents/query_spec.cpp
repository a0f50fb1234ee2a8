/*
 * Builds one text key from a query's scope, filters, orders and limit; filters are taken as
 * listed, so reordering different ones changes the key.
 */
#include "query_spec.h"

#include "document_codec.h"

using namespace Qt::StringLiterals;

namespace platform {

QString QuerySpec::canonicalKey() const
{
    QString key = isCollectionGroup() ? u"group:"_s + collectionGroup : u"collection:"_s + collectionPath;
    for (const QueryFilter& filter : filters) {
        // The encoded value distinguishes kinds (1 and 1.0, "1" and 1).
        const QByteArray value = DocumentCodec::encode(QVariantMap{{u"v"_s, filter.value}});
        // Base64 has neither '|' nor ':', so the value's bytes cannot be mistaken for the key's
        // separators.
        key += u"|f:"_s + filter.field.toString() + u':' + QString::number(static_cast<int>(filter.op)) + u':'
               + QString::fromLatin1(value.toBase64());
    }
    for (const QueryOrder& order : orders) {
        key += u"|o:"_s + order.field.toString() + u':' + QString::number(static_cast<int>(order.direction));
    }
    // No limit adds nothing, while a limit of 0 adds "|l:0", keeping the two apart.
    if (limit) {
        key += u"|l:"_s + QString::number(*limit);
    }
    return key;
}

} // namespace platform
