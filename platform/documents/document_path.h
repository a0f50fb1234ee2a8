#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// A slash-separated path of a collection (odd number of segments, "teams/T1/members") or a
// document (even number, "teams/T1"). Every segment is non-empty, holds no "/" and is neither
// "." nor ".."; a path that breaks a rule is invalid and says why, so that it can never address
// another document than the one meant.
class DocumentPath {
public:
    DocumentPath() = default;

    static DocumentPath parse(const QString& text);
    static DocumentPath fromSegments(const QStringList& segments);

    bool isValid() const { return m_error.isEmpty() && !m_segments.isEmpty(); }
    const QString& error() const { return m_error; }
    bool isDocument() const { return isValid() && m_segments.size() % 2 == 0; }
    bool isCollection() const { return isValid() && m_segments.size() % 2 == 1; }

    const QStringList& segments() const { return m_segments; }
    const QString& toString() const { return m_text; }
    // The last segment: a document's identifier or a collection's identifier.
    QString lastSegment() const { return m_segments.isEmpty() ? QString() : m_segments.last(); }
    // The enclosing collection of a document, or the enclosing document of a collection (invalid
    // for a top-level collection).
    DocumentPath parent() const;
    // This path with one more segment; invalid when the segment breaks a rule.
    DocumentPath child(const QString& segment) const;

    // Why a single segment is unusable, or empty text when it is fine.
    static QString segmentError(const QString& segment);

    friend bool operator==(const DocumentPath& a, const DocumentPath& b) { return a.m_text == b.m_text; }

    // The text before the last "/" and after it, of the text of a valid path (not parsed again).
    static QString parentText(const QString& path) { return path.left(path.lastIndexOf(u'/')); }
    static QString lastSegmentText(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

    // Orders paths segment by segment (a parent before its children), as query results are ordered.
    static int compare(const QString& a, const QString& b);

private:
    QStringList m_segments;
    QString m_text;
    QString m_error;
};

} // namespace platform
