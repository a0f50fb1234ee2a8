#pragma once

#include <app/models/json_codec.h>
#include <app/models/json_read_result.h>

#include <platform/clock.h>

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

// Playbook items in cloud documents: a document holds the item's JSON form (the same text the
// device stores) as document values. A JSON number written with a fraction or an exponent
// ("3.0") becomes a real and any other number an integer, so an item read back writes the same
// JSON again.

// The document values of JSON text holding one object; fails with platform::BackendError
// "invalid-argument" on text that is not such JSON.
QVariantMap documentDataFromJson(const QByteArray& objectText);

template <typename T>
QVariantMap toDocumentData(const T& item)
{
    return documentDataFromJson(encodeJson(item));
}

// Reads an item back with the model's strict reader; fields the reader does not know are ignored.
template <typename T>
JsonReadResult<T> fromDocumentData(const QVariantMap& data, const platform::Clock& clock)
{
    return decodeJsonObject<T>(QJsonObject::fromVariantMap(data), clock);
}
