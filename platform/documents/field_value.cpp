/*
 * Wraps write instructions in a QVariant so that they can stand among ordinary field values, and
 * recognises them again by their exact metatype.
 */
#include "field_value.h"

namespace platform {

QVariant FieldValue::serverTimestamp()
{
    return QVariant::fromValue(FieldValue(Kind::ServerTimestamp, {}));
}

QVariant FieldValue::arrayUnion(const QVariantList& elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayUnion, elements));
}

QVariant FieldValue::arrayRemove(const QVariantList& elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayRemove, elements));
}

QVariant FieldValue::deleteField()
{
    return QVariant::fromValue(FieldValue(Kind::Delete, {}));
}

const FieldValue* FieldValue::from(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<FieldValue>()) {
        return nullptr;
    }
    // Points into the caller's variant, so the result lasts only while that variant lives
    // unchanged.
    return static_cast<const FieldValue*>(value.constData());
}

} // namespace platform
