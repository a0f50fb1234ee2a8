#pragma once

#include <app/models/film/document_read_result.h>

#include <platform/documents/timestamp.h>

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reads the keys of one film-room document (or of a map nested in one) by the film room's rules.
//
// A key that is absent or null gives the caller's default. A key that holds a value of another kind
// makes the read fail; so does a number that is not finite, since no NaN or infinity may reach a
// model, a label or a written document. Numbers may be stored as integers or reals: a real accepts
// both, an integer keeps the integer part of a real (truncated toward zero) and fails on one beyond
// the 64-bit range. The first failure is kept, with the document and the key; every later read
// answers its default, so a reader reads straight through and calls finish() once.
class DocumentReader {
public:
    // `document` names the document in errors (its identifier or path); empty for a nested map.
    DocumentReader(const QVariantMap& data, QString document);

    QString text(QLatin1StringView key, const QString& fallback = QString());
    std::optional<QString> optionalText(QLatin1StringView key);
    double real(QLatin1StringView key, double fallback);
    std::optional<double> optionalReal(QLatin1StringView key);
    qint64 integer(QLatin1StringView key, qint64 fallback);
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    bool boolean(QLatin1StringView key, bool fallback);
    std::optional<platform::Timestamp> timestamp(QLatin1StringView key);
    // A list whose every element is text.
    QStringList textList(QLatin1StringView key);
    QVariantList list(QLatin1StringView key);
    std::optional<QVariantMap> optionalMap(QLatin1StringView key);

    // Keys the model does not keep, checked all the same: each reads as its typed read above would
    // (absent or null passes, a value of another kind fails the read) and the value is dropped.
    void checkText(QLatin1StringView key) { optionalText(key); }
    void checkReal(QLatin1StringView key) { optionalReal(key); }
    void checkBoolean(QLatin1StringView key) { boolean(key, false); }
    void checkTimestamp(QLatin1StringView key) { timestamp(key); }

    // True only when the key holds the boolean true; never fails.
    bool isTrue(QLatin1StringView key) const;
    // The stored value as it is (an invalid QVariant when absent), for keys with rules of their own.
    QVariant value(QLatin1StringView key) const;

    // The list under `key`, each element a map read by `read` (a callable taking the map and
    // answering a DocumentReadResult<T>); an element that is no map, or does not read, fails.
    template <typename T, typename Read>
    QList<T> maps(QLatin1StringView key, Read read)
    {
        const QVariantList items = list(key);
        QList<T> result;
        result.reserve(items.size());
        for (qsizetype i = 0; i < items.size() && !failed(); ++i) {
            const QString path = QString(key) + u'[' + QString::number(i) + u']';
            if (std::optional<T> item = readMap<T>(path, items.at(i), read)) {
                result.append(std::move(*item));
            }
        }
        return result;
    }

    // `value` read as a map by `read`, failures placed under `path`; nothing after a failure.
    template <typename T, typename Read>
    std::optional<T> readMap(const QString& path, const QVariant& value, Read read)
    {
        if (failed()) {
            return std::nullopt;
        }
        if (!isMap(value)) {
            fail(path, wrongKind(value, QStringLiteral("a map")));
            return std::nullopt;
        }
        DocumentReadResult<T> item = read(value.toMap());
        if (!item.ok()) {
            adopt(item.error().under(path));
            return std::nullopt;
        }
        return std::move(item).value();
    }

    // `value` checked as readMap reads it, for a map the model does not keep.
    template <typename T, typename Read>
    void checkMap(const QString& path, const QVariant& value, Read read)
    {
        readMap<T>(path, value, read);
    }

    void fail(const QString& key, const QString& reason);
    // Takes the failure of a nested read (its key already placed) as this document's.
    void adopt(const DocumentReadError& nested);
    bool failed() const { return m_error.has_value(); }

    // The value when every read succeeded, else the first failure.
    template <typename T>
    DocumentReadResult<T> finish(T value) const
    {
        if (m_error) {
            return *m_error;
        }
        return DocumentReadResult<T>(std::move(value));
    }

    // Conversions of single stored values by the rules above; nothing when the value does not fit,
    // with the reason in `reason` (absent and null values do not fit either).
    static std::optional<QString> textOf(const QVariant& value, QString* reason);
    static std::optional<double> realOf(const QVariant& value, QString* reason);
    static std::optional<qint64> integerOf(const QVariant& value, QString* reason);
    static bool isAbsent(const QVariant& value);
    static bool isText(const QVariant& value);
    static bool isMap(const QVariant& value);
    static bool isList(const QVariant& value);
    // "holds <what the value is>, not <expected>".
    static QString wrongKind(const QVariant& value, const QString& expected);

private:
    // The key read by `convert` by the rules above: nothing when absent, null or after a failure.
    template <typename T>
    std::optional<T> read(QLatin1StringView key, std::optional<T> (*convert)(const QVariant&, QString*));

    QVariantMap m_data;
    QString m_document;
    std::optional<DocumentReadError> m_error;
};
