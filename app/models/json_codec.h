#pragma once

#include <app/models/json_list_slices.h>
#include <app/models/json_read_result.h>
#include <app/models/json_writer.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class Clock;
}

// Encoding and decoding of the playbook's JSON forms for any model type T with
// `void writeJson(JsonWriter&) const` and `static JsonReadResult<T> fromJson(const QJsonObject&
// [, const platform::Clock&])`.

// `refusal`, when given, gets JsonWriter::refusal(): empty unless a text cannot be kept.
template <typename T>
QByteArray encodeJson(const T& value, QString* refusal = nullptr)
{
    JsonWriter writer;
    value.writeJson(writer);
    if (refusal != nullptr) {
        *refusal = writer.refusal();
    }
    return writer.take();
}

// The JSON form as a map (the body of a cloud document).
template <typename T>
QJsonObject encodeJsonObject(const T& value)
{
    return QJsonDocument::fromJson(encodeJson(value)).object();
}

template <typename T>
QByteArray encodeJsonList(const QList<T>& items, QString* refusal = nullptr)
{
    JsonWriter writer;
    writer.beginArray();
    for (const T& item : items) {
        item.writeJson(writer);
    }
    writer.endArray();
    if (refusal != nullptr) {
        *refusal = writer.refusal();
    }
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
JsonReadResult<QList<T>> decodeJsonList(QByteArrayView text, const platform::Clock& clock)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &parseError);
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

// How many list elements one part of decodeJsonListInParts() reads.
inline constexpr qsizetype kJsonElementsPerPart = 16;

// Reads the elements of a JSON list, each the text of one object (QByteArray or QByteArrayView), in
// parts run by `runParts(count, part)` (which may run them at once on several threads, so T's
// reader and `clock` must be safe to use from several threads). Nothing when any element does not
// read: the caller reads the whole text again for the error it gives.
template <typename T, typename Element>
std::optional<QList<T>> decodeJsonElementsInParts(
    const QList<Element>& elements, const platform::Clock& clock,
    const std::function<void(qsizetype count, const std::function<void(qsizetype index)>& part)>& runParts)
{
    const qsizetype count = elements.size();
    const qsizetype partCount = (count + kJsonElementsPerPart - 1) / kJsonElementsPerPart;
    std::vector<QList<T>> parts(static_cast<size_t>(partCount));
    std::atomic<bool> failed = false;
    runParts(partCount, [&](qsizetype part) {
        const qsizetype first = part * kJsonElementsPerPart;
        const qsizetype end = std::min(first + kJsonElementsPerPart, count);
        QList<T>& items = parts[static_cast<size_t>(part)];
        items.reserve(end - first);
        for (qsizetype i = first; i < end && !failed; ++i) {
            const QByteArrayView element(elements.at(i));
            QJsonParseError parseError;
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()), &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                failed = true;
                return;
            }
            JsonReadResult<T> read = decodeJsonObject<T>(document.object(), clock);
            if (!read.ok()) {
                failed = true;
                return;
            }
            items.append(std::move(read).value());
        }
    });
    if (failed) {
        return std::nullopt;
    }
    QList<T> result;
    result.reserve(count);
    for (QList<T>& items : parts) {
        for (T& item : items) {
            result.append(std::move(item));
        }
    }
    return result;
}

// Reads a list of T exactly as decodeJsonList() does, faster on large lists: the elements are
// parsed and read apart, in parts (see decodeJsonElementsInParts). Text that is not plainly a list
// of objects, and any element that does not read, is read again as a whole by decodeJsonList(), so
// that the value or the error is the same. With `elementTexts`, a list read in parts leaves there
// the text of each element, in order (and a list read as a whole nothing).
template <typename T>
JsonReadResult<QList<T>> decodeJsonListInParts(
    QByteArrayView text, const platform::Clock& clock,
    const std::function<void(qsizetype count, const std::function<void(qsizetype index)>& part)>& runParts,
    QList<QByteArray>* elementTexts = nullptr)
{
    if (elementTexts) {
        elementTexts->clear();
    }
    const std::optional<QList<QByteArrayView>> elements = JsonListSlices::split(text);
    if (!elements) {
        return decodeJsonList<T>(text, clock);
    }
    std::optional<QList<T>> items = decodeJsonElementsInParts<T>(*elements, clock, runParts);
    if (!items) {
        return decodeJsonList<T>(text, clock);
    }
    if (elementTexts) {
        elementTexts->reserve(elements->size());
        for (const QByteArrayView element : *elements) {
            elementTexts->append(element.toByteArray());
        }
    }
    return std::move(*items);
}
