/*
 * Climbs the parent chain, starting at the context itself; a null context finds nothing.
 */
#include "nearest_property.h"

#include <QObject>

QVariant nearestProperty(const QObject* context, const char* name)
{
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        // property() also answers declared properties, not only dynamic ones.
        QVariant value = object->property(name);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}
