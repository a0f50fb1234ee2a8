/*
 * Reads typed values out of one JSON object, checking type and, for text, whether it can be saved.
 * Getters don't stop the caller on bad input: they note an error and return a fallback or empty
 * value, so a model can read all its fields in a row and look at the error once at the end. Only
 * the first error is kept. Optional getters accept an absent value silently, while required ones
 * treat it as an error.
 */
#include "json_object_reader.h"

#include <app/models/savable_text.h>

#include <platform/well_formed_text.h>

#include <limits>

using namespace Qt::StringLiterals;

JsonObjectReader::JsonObjectReader(const QJsonObject& object, const platform::Clock& clock)
    : m_object(object), m_clock(clock)
{
}

std::optional<qint64> JsonObjectReader::integerOf(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // The smallest qint64 doubles as the "not whole" answer, so that one value is refused too. 3.0
    // reads as 3, while 3.5 comes back as the marker and gives nothing.
    constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
    const qint64 integer = value.toInteger(kNotWhole);
    if (integer == kNotWhole) {
        return std::nullopt;
    }
    return integer;
}

void JsonObjectReader::failUnsavable(const QString& path, const QString& text, QLatin1StringView what)
{
    // Both arguments go into a single arg() call, so a "%" sequence in the first can't be taken
    // for a placeholder by the second.
    failAt(path, u"%1 %2, which can't be kept"_s.arg(what, platform::WellFormedText::fault(text)));
}

void JsonObjectReader::failAt(const QString& path, const QString& reason)
{
    // Later failures are dropped, so the message names the first problem in reading order.
    if (!m_error) {
        m_error = path + u": "_s + reason;
    }
}

void JsonObjectReader::failNested(const QString& path, const JsonReadError& inner)
{
    if (!m_error) {
        // Joins the outer path to a message that already starts with its own path: "items[2]" and
        // "name: not text" become "items[2].name: not text".
        m_error = path + u'.' + inner.message;
    }
}

// An empty result may be a valid empty text or a failure; only the recorded error tells them
// apart.
QString JsonObjectReader::requiredText(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        fail(key, u"missing or not text"_s);
        return QString();
    }
    const QString text = value.toString();
    if (!SavableText::isSavable(text)) {
        failUnsavable(QString(key), text, "text"_L1);
        return QString();
    }
    return text;
}

QString JsonObjectReader::text(QLatin1StringView key, const QString& fallback)
{
    // The fallback also comes back when the value is present but wrong, with the error recorded by
    // optionalText().
    return optionalText(key).value_or(fallback);
}

std::optional<QString> JsonObjectReader::optionalText(QLatin1StringView key)
{
    // Nothing is returned both for an absent value, which is fine, and for a bad one, which has
    // set the error.
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, u"not text"_s);
        return std::nullopt;
    }
    const QString text = value.toString();
    if (!SavableText::isSavable(text)) {
        failUnsavable(QString(key), text, "text"_L1);
        return std::nullopt;
    }
    return text;
}

double JsonObjectReader::requiredNumber(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble()) {
        fail(key, u"missing or not a number"_s);
        return 0.0;
    }
    return value.toDouble();
}

double JsonObjectReader::number(QLatin1StringView key, double fallback)
{
    return optionalNumber(key).value_or(fallback);
}

std::optional<double> JsonObjectReader::optionalNumber(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isDouble()) {
        fail(key, u"not a number"_s);
        return std::nullopt;
    }
    return value.toDouble();
}

QColor JsonObjectReader::requiredColor(QLatin1StringView key)
{
    // Read as 64-bit because an opaque colour exceeds a signed 32-bit integer: 0xFF000000 is
    // 4278190080.
    const std::optional<qint64> argb = integerOf(m_object.value(key));
    if (!argb) {
        fail(key, u"missing or not an integer"_s);
        return QColor();
    }
    return colorFromArgb(*argb);
}

bool JsonObjectReader::boolean(QLatin1StringView key, bool fallback)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value)) {
        return fallback;
    }
    if (!value.isBool()) {
        fail(key, u"not a boolean"_s);
        // The fallback only keeps the caller going here; the recorded error is what marks the read
        // as failed.
        return fallback;
    }
    return value.toBool();
}

LocalDateTime JsonObjectReader::requiredDateTime(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    // Absence has to be caught here, since dateTime() would quietly answer its fallback for it.
    if (!value.isString()) {
        fail(key, u"missing or not date-time text"_s);
        return LocalDateTime();
    }
    return dateTime(key, LocalDateTime());
}

LocalDateTime JsonObjectReader::dateTime(QLatin1StringView key, const LocalDateTime& fallback)
{
    const std::optional<QString> text = optionalText(key);
    if (!text) {
        return fallback;
    }
    std::optional<LocalDateTime> parsed = LocalDateTime::fromIsoText(*text);
    if (!parsed) {
        // The message quotes the offending text, which has already passed the savable check in
        // optionalText().
        fail(key, u"not an ISO-8601 date-time: \"%1\""_s.arg(*text));
        return fallback;
    }
    return *parsed;
}

LocalDateTime JsonObjectReader::dateTimeOrNow(QLatin1StringView key)
{
    // The clock stands in only for an absent value. Text that doesn't parse is an error and gives
    // a default LocalDateTime, not the current time.
    if (isAbsent(m_object.value(key))) {
        return LocalDateTime::now(m_clock);
    }
    return dateTime(key, LocalDateTime());
}

QJsonArray JsonObjectReader::array(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    if (isAbsent(value)) {
        // An absent list reads as an empty one, so callers can loop over the result without a
        // check.
        return QJsonArray();
    }
    if (!value.isArray()) {
        fail(key, u"not a list"_s);
        return QJsonArray();
    }
    return value.toArray();
}

QJsonArray JsonObjectReader::requiredArray(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    // An absent value fails this same test, and an empty list passes it.
    if (!value.isArray()) {
        fail(key, u"missing or not a list"_s);
        return QJsonArray();
    }
    return value.toArray();
}

QStringList JsonObjectReader::textList(QLatin1StringView key)
{
    // If the value is not a list, array() has recorded the error and returns an empty one, so the
    // loop doesn't run.
    const QJsonArray items = array(key);
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        // A lambda, so that the path text, such as "tags[2]", is built only when an element fails.
        const auto path = [key, i]() -> QString { return QString(key) + u'[' + QString::number(i) + u']'; };
        if (!item.isString()) {
            failAt(path(), u"not text"_s);
            // One bad element discards the whole list, so a caller never gets a shortened list
            // whose positions have shifted.
            return QStringList();
        }
        const QString text = item.toString();
        if (!SavableText::isSavable(text)) {
            failUnsavable(path(), text, "text"_L1);
            return QStringList();
        }
        result.append(text);
    }
    return result;
}

QMap<QString, QString> JsonObjectReader::textMap(QLatin1StringView key)
{
    const QJsonValue value = m_object.value(key);
    QMap<QString, QString> result;
    if (isAbsent(value)) {
        return result;
    }
    if (!value.isObject()) {
        fail(key, u"not a map"_s);
        return result;
    }
    const QJsonObject map = value.toObject();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The key is checked before it is used in any path below. A key that can't be kept is
        // reported under the map's own path, while a bad value is reported as "map.key".
        if (!SavableText::isSavable(it.key())) {
            failUnsavable(QString(key), it.key(), "a key"_L1);
            return {};
        }
        if (!it.value().isString()) {
            failAt(QString(key) + u'.' + it.key(), u"not text"_s);
            // As with textList(), entries gathered so far are thrown away rather than returned as
            // a partial map.
            return {};
        }
        const QString text = it.value().toString();
        if (!SavableText::isSavable(text)) {
            failUnsavable(QString(key) + u'.' + it.key(), text, "text"_L1);
            return {};
        }
        result.insert(it.key(), text);
    }
    return result;
}
