#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace platform {

// The path to a field inside a document: explicit segments, so that a map key such as "0/3/2" or
// "a.b" stays one key. Dotted text ("slots.count") is read by fromDotted. The special path
// documentId() addresses the document's identifier in queries.
class FieldPath {
public:
    FieldPath() = default;
    explicit FieldPath(QStringList segments);
    FieldPath(std::initializer_list<QString> segments);

    static FieldPath documentId();
    // Splits at "."; empty segments and the characters "~*/[]`" are refused (the path is then
    // invalid and error() says why), as dotted text cannot carry them unambiguously.
    static FieldPath fromDotted(const QString& dotted);

    bool isValid() const { return m_error.isEmpty() && (m_documentId || !m_segments.isEmpty()); }
    const QString& error() const { return m_error; }
    bool isDocumentId() const { return m_documentId; }
    const QStringList& segments() const { return m_segments; }

    // Canonical text: segments joined by "."; a segment that is not a plain identifier is quoted
    // in backticks. Distinct paths give distinct texts.
    QString toString() const;
    bool isPrefixOf(const FieldPath& other) const;
    FieldPath child(const QString& segment) const;

    friend bool operator==(const FieldPath& a, const FieldPath& b)
    {
        return a.m_documentId == b.m_documentId && a.m_segments == b.m_segments && a.m_error == b.m_error;
    }

private:
    QStringList m_segments;
    QString m_error;
    bool m_documentId = false;
};

inline size_t qHash(const FieldPath& path, size_t seed = 0)
{
    return qHashMulti(seed, path.segments(), path.isDocumentId());
}

} // namespace platform
