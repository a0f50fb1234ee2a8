#pragma once

#include <app/models/json_codec.h>
#include <app/models/json_read_result.h>

#include <platform/clock.h>

#include <QJsonObject>
#include <QVariantMap>

// Playbook items in cloud documents: a document holds the item's JSON form (the same text the
// device stores) as document values. JSON integers stay integers and reals stay reals ("3.0" is
// written as a real and read back as one), so an item read back writes the same JSON again.

template <typename T>
QVariantMap toDocumentData(const T& item)
{
    return encodeJsonObject(item).toVariantMap();
}

// Reads an item back with the model's strict reader; fields the reader does not know are ignored.
template <typename T>
JsonReadResult<T> fromDocumentData(const QVariantMap& data, const platform::Clock& clock)
{
    return decodeJsonObject<T>(QJsonObject::fromVariantMap(data), clock);
}
