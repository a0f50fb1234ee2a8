#include "query_definition.h"

#include "document_codec.h"
#include "document_values.h"

#include <platform/backend_error.h>

using namespace Qt::StringLiterals;

namespace platform {

QString QueryDefinition::canonicalKey() const
{
    QString key = isCollectionGroup() ? u"group:"_s + collectionGroup : u"collection:"_s + collectionPath;
    for (const QueryFilter& filter : filters) {
        // The encoded normalised value distinguishes kinds (1 and 1.0, "1" and 1). A value that
        // cannot be stored makes the query fail anyway; its type and text keep it apart.
        QByteArray value;
        try {
            value = DocumentCodec::encode(QVariantMap{{u"v"_s, document_values::normalize(filter.value, false, {})}});
        } catch (const BackendError&) {
            value = QByteArray(filter.value.typeName()) + '!' + filter.value.toString().toUtf8();
        }
        key += u"|f:"_s + filter.field.toString() + u':' + QString::number(static_cast<int>(filter.op)) + u':'
               + QString::fromLatin1(value.toBase64());
    }
    for (const QueryOrder& order : orders) {
        key += u"|o:"_s + order.field.toString() + u':' + QString::number(static_cast<int>(order.direction));
    }
    if (limit) {
        key += u"|l:"_s + QString::number(*limit);
    }
    return key;
}

} // namespace platform
