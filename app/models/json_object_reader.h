#pragma once

#include <app/models/enum_traits.h>
#include <app/models/json_codec.h>
#include <app/models/json_read_result.h>
#include <app/models/local_date_time.h>

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class Clock;
}

// Reads the fields of one JSON object for the playbook's strict readers.
//
// Required fields must be present, non-null and of their kind. Optional fields take the caller's
// default when missing or null, and fail when present with another kind. The first failure is
// kept (with the path of the field) and every later read answers a default, so a reader reads all
// its fields straight through and checks failed() once at the end.
//
// Every text read, and every key of a text map, must be savable (SavableText): one holding a lone
// surrogate fails rather than being kept as something it is not.
//
// The clock is the reading's context: it gives a missing time its default (dateTimeOrNow) and is
// handed on to the readers of nested objects, so that whoever starts a reading decides what "now"
// is for all of it.
class JsonObjectReader {
public:
    // What a name-stored enumeration does with a present value that is not text.
    enum class NonTextName { fails, readsAsFallback };

    JsonObjectReader(const QJsonObject& object, const platform::Clock& clock);

    const platform::Clock& clock() const { return m_clock; }

    QString requiredText(QLatin1StringView key);
    QString text(QLatin1StringView key, const QString& fallback);
    std::optional<QString> optionalText(QLatin1StringView key);

    double requiredNumber(QLatin1StringView key);
    double number(QLatin1StringView key, double fallback);
    std::optional<double> optionalNumber(QLatin1StringView key);

    // A colour: a 32-bit ARGB value given as an integer.
    QColor requiredColor(QLatin1StringView key);
    bool boolean(QLatin1StringView key, bool fallback);

    // Date-times as ISO-8601 text; unparsable text fails.
    LocalDateTime requiredDateTime(QLatin1StringView key);
    LocalDateTime dateTime(QLatin1StringView key, const LocalDateTime& fallback);
    // Missing gives the clock's current local time.
    LocalDateTime dateTimeOrNow(QLatin1StringView key);

    // An enumeration stored by index: missing gives the fallback; anything but an integer index of
    // the enumeration fails.
    template <typename E>
    E indexEnum(QLatin1StringView key, E fallback)
    {
        const QJsonValue value = m_object.value(key);
        if (isAbsent(value)) {
            return fallback;
        }
        const std::optional<qint64> index = integerOf(value);
        const std::optional<E> result = index ? enumFromIndex<E>(*index) : std::nullopt;
        if (!result) {
            fail(key, QStringLiteral("not an index of the enumeration"));
            return fallback;
        }
        return *result;
    }

    // An enumeration stored by name: missing, or text that is none of the names, gives the
    // fallback; a value of another kind fails or gives the fallback as `nonText` says.
    template <typename E>
    E namedEnum(QLatin1StringView key, E fallback, NonTextName nonText)
    {
        const QJsonValue value = m_object.value(key);
        if (isAbsent(value)) {
            return fallback;
        }
        if (!value.isString()) {
            if (nonText == NonTextName::fails) {
                fail(key, QStringLiteral("not text"));
            }
            return fallback;
        }
        return enumFromName<E>(value.toString()).value_or(fallback);
    }

    // Lists: missing or null gives an empty list (the required form fails instead); a value that
    // is not a list fails.
    QJsonArray array(QLatin1StringView key);
    QJsonArray requiredArray(QLatin1StringView key);
    QStringList textList(QLatin1StringView key);
    // A map whose values are all texts; missing gives an empty map.
    QMap<QString, QString> textMap(QLatin1StringView key);

    // A list of objects each read with T::fromJson.
    template <typename T>
    QList<T> objectList(QLatin1StringView key) { return readObjects<T>(key, array(key)); }
    template <typename T>
    QList<T> requiredObjectList(QLatin1StringView key) { return readObjects<T>(key, requiredArray(key)); }

    // An object read with T::fromJson, or nothing for missing or null.
    template <typename T>
    std::optional<T> optionalObject(QLatin1StringView key)
    {
        const QJsonValue value = m_object.value(key);
        if (isAbsent(value)) {
            return std::nullopt;
        }
        if (!value.isObject()) {
            fail(key, QStringLiteral("not an object"));
            return std::nullopt;
        }
        return readOne<T>([key]() -> QString { return QString(key); }, value.toObject());
    }

    // The element `index` of a list named `key`, read as an object with T::fromJson.
    template <typename T>
    std::optional<T> element(QLatin1StringView key, qsizetype index, const QJsonValue& value)
    {
        // The path is only made for a failure: lists are long and usually read.
        const auto path = [key, index]() -> QString { return QString(key) + u'[' + QString::number(index) + u']'; };
        if (!value.isObject()) {
            failAt(path(), QStringLiteral("not an object"));
            return std::nullopt;
        }
        return readOne<T>(path, value.toObject());
    }

    // Integer value of a JSON number that is a whole number, else nothing.
    static std::optional<qint64> integerOf(const QJsonValue& value);
    static bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }
    // The colour of a stored ARGB integer (its low 32 bits).
    static QColor colorFromArgb(qint64 argb) { return QColor::fromRgba(static_cast<QRgb>(static_cast<quint64>(argb) & 0xFFFFFFFFu)); }

    void fail(QLatin1StringView key, const QString& reason) { failAt(QString(key), reason); }
    void failAt(const QString& path, const QString& reason);
    // The failure of a nested reader, under `path`.
    void failNested(const QString& path, const JsonReadError& inner);
    bool failed() const { return m_error.has_value(); }
    JsonReadError error() const { return JsonReadError{m_error.value_or(QString())}; }

    // The value when every read succeeded, else the first failure.
    template <typename T>
    JsonReadResult<T> finish(T value) const
    {
        if (m_error) {
            return JsonReadError{*m_error};
        }
        return JsonReadResult<T>(std::move(value));
    }

private:
    // Fails at `path` for a text (`what`: "text", "a key") that is not savable.
    void failUnsavable(const QString& path, const QString& text, QLatin1StringView what);

    // `path()` makes the path of the object, for its failure.
    template <typename T, typename MakePath>
    std::optional<T> readOne(const MakePath& path, const QJsonObject& object)
    {
        if (failed()) {
            return std::nullopt;
        }
        JsonReadResult<T> result = decodeJsonObject<T>(object, m_clock);
        if (!result.ok()) {
            failNested(path(), JsonReadError{result.error()});
            return std::nullopt;
        }
        return std::move(result).value();
    }

    template <typename T>
    QList<T> readObjects(QLatin1StringView key, const QJsonArray& items)
    {
        QList<T> result;
        result.reserve(items.size());
        for (qsizetype i = 0; i < items.size() && !failed(); ++i) {
            if (std::optional<T> item = element<T>(key, i, items.at(i))) {
                result.append(std::move(*item));
            }
        }
        return result;
    }

    const QJsonObject& m_object;
    const platform::Clock& m_clock;
    std::optional<QString> m_error;
};
