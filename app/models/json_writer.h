#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <optional>

// Writes compact JSON text (UTF-8) with object keys in the order they are written, as the
// playbook's stored form requires. Reals are written in their shortest round-trip form and always
// as reals ("3.0", never "3"); a real that is not finite is written as 0.0 so that the text stays
// readable. Texts read back code unit for code unit through Qt's JSON reader: U+FEFF, which that
// reader drops at the start of a text, is written escaped. A text holding a lone surrogate (see
// platform::WellFormedText) is written exactly, the surrogate as its JSON escape, and the writer
// remembers it in refusal(): a writer that stores the text refuses it then, before anything is
// stored (the readers of stored JSON refuse such a text as well), and never keeps another text.
//
// The caller writes well-formed structure: inside an object every value is preceded by key().
class JsonWriter {
public:
    JsonWriter() = default;
    explicit JsonWriter(qsizetype reserveBytes) { m_out.reserve(reserveBytes); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A key known to need no escaping (the model's own key names).
    void key(QLatin1StringView name);
    // Any text as a key.
    void textKey(const QString& name);

    void string(const QString& value);
    void real(double value);
    void integer(qint64 value);
    void boolean(bool value);
    void null();
    // An already encoded JSON value, written as it is.
    void raw(const QByteArray& encodedValue);

    // Shorthands for one key and its value.
    void field(QLatin1StringView name, const QString& value) { key(name); string(value); }
    void realField(QLatin1StringView name, double value) { key(name); real(value); }
    void integerField(QLatin1StringView name, qint64 value) { key(name); integer(value); }
    void booleanField(QLatin1StringView name, bool value) { key(name); boolean(value); }
    // Nothing is written as null.
    void optionalField(QLatin1StringView name, const std::optional<QString>& value);
    void optionalRealField(QLatin1StringView name, const std::optional<double>& value);

    const QByteArray& text() const { return m_out; }
    QByteArray take() { return std::move(m_out); }
    // Why the text written cannot be kept: the first text or key that is not well-formed
    // ("\"name\" holds a lone surrogate (U+D83C at 4)"); empty when every one is.
    const QString& refusal() const { return m_refusal; }

private:
    void separate();
    // Remembers the first text that is not well-formed, `what` it is, for refusal().
    void noteUnkeepable(QStringView text, const QString& what);

    QByteArray m_out;
    bool m_needsComma = false;
    // The name given to key() last, for refusal().
    QLatin1StringView m_lastKey;
    QString m_refusal;
};
