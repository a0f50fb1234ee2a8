#pragma once

#include <app/models/json_read_result.h>
#include <app/models/json_writer.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace platform {
class Clock;
}

// Encoding and decoding of the playbook's JSON forms for any model type T with
// `void writeJson(JsonWriter&) const` and `static JsonReadResult<T> fromJson(const QJsonObject&
// [, const platform::Clock&])`.

template <typename T>
QByteArray encodeJson(const T& value)
{
    JsonWriter writer;
    value.writeJson(writer);
    return writer.take();
}

// The JSON form as a map (the body of a cloud document).
template <typename T>
QJsonObject encodeJsonObject(const T& value)
{
    return QJsonDocument::fromJson(encodeJson(value)).object();
}

template <typename T>
QByteArray encodeJsonList(const QList<T>& items)
{
    JsonWriter writer;
    writer.beginArray();
    for (const T& item : items) {
        item.writeJson(writer);
    }
    writer.endArray();
    return writer.take();
}

template <typename T>
JsonReadResult<T> decodeJsonObject(const QJsonObject& object, const platform::Clock& clock)
{
    if constexpr (requires { T::fromJson(object, clock); }) {
        return T::fromJson(object, clock);
    } else {
        return T::fromJson(object);
    }
}

// Reads JSON text holding a list of T; fails on text that is not JSON, on a value that is not a
// list and on the first element that does not read.
template <typename T>
JsonReadResult<QList<T>> decodeJsonList(const QByteArray& text, const platform::Clock& clock)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return JsonReadError{QStringLiteral("not valid JSON (%1 at offset %2)")
                                 .arg(parseError.errorString())
                                 .arg(parseError.offset)};
    }
    if (!document.isArray()) {
        return JsonReadError{QStringLiteral("not a list")};
    }
    const QJsonArray items = document.array();
    QList<T> result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        const QString path = u'[' + QString::number(i) + u']';
        if (!item.isObject()) {
            return JsonReadError{path + QStringLiteral(": not an object")};
        }
        JsonReadResult<T> read = decodeJsonObject<T>(item.toObject(), clock);
        if (!read.ok()) {
            return JsonReadError{path + u'.' + read.error()};
        }
        result.append(std::move(read).value());
    }
    return result;
}
