/*
 * Builds field paths from segment lists or dotted text, checks them, and writes them as text in
 * which segments that are not plain identifiers are quoted. A failed check does not throw: its
 * message is kept in the path as m_error. The field index files its entries under this text, so a
 * change to the quoting changes its keys.
 */
#include "field_path.h"

#include <platform/well_formed_text.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

bool isPlainIdentifier(const QString& segment)
{
    // A leading "__" forces quoting, so a field called __name__ does not read like the document
    // id, which toString() writes bare.
    if (segment.isEmpty() || segment.startsWith(u"__"_s)) {
        return false;
    }
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar c = segment.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0)) {
            return false;
        }
    }
    return true;
}

QString checkSegments(const QStringList& segments)
{
    if (segments.isEmpty()) {
        return u"A field path needs at least one segment"_s;
    }
    for (const QString& segment : segments) {
        if (segment.isEmpty()) {
            return u"A field path segment must not be empty"_s;
        }
        if (!WellFormedText::isWellFormed(segment)) {
            return u"A field path segment %1"_s.arg(WellFormedText::fault(segment));
        }
    }
    return {};
}

} // namespace

// The check reads the member because the parameter has been moved from; m_segments must therefore
// be initialised before m_error.
FieldPath::FieldPath(QStringList segments) : m_segments(std::move(segments)), m_error(checkSegments(m_segments)) {}

FieldPath::FieldPath(std::initializer_list<QString> segments) : FieldPath(QStringList(segments)) {}

FieldPath FieldPath::documentId()
{
    FieldPath path;
    path.m_documentId = true;
    return path;
}

FieldPath FieldPath::fromDotted(const QString& dotted)
{
    FieldPath path;
    if (dotted.isEmpty()) {
        path.m_error = u"A field path must not be empty"_s;
        return path;
    }
    for (const QChar c : dotted) {
        // Backticks are refused, so quoted output of toString() cannot be parsed here.
        if (QStringView(u"~*/[]`").contains(c)) {
            path.m_error = u"Invalid field path \"%1\": dotted text cannot contain '%2'; use FieldPath segments"_s.arg(
                dotted, QString(c));
            return path;
        }
    }
    path.m_segments = dotted.split(u'.');
    // split() keeps empty parts, so "a..b" yields "a", "", "b" and is reported with the whole
    // text.
    for (const QString& segment : path.m_segments) {
        if (segment.isEmpty()) {
            path.m_error = u"Invalid field path \"%1\": empty segment"_s.arg(dotted);
            return path;
        }
    }
    path.m_error = checkSegments(path.m_segments);
    return path;
}

QString FieldPath::toString() const
{
    if (m_documentId) {
        return u"__name__"_s;
    }
    QString text;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (i > 0) {
            text += u'.';
        }
        const QString& segment = m_segments.at(i);
        if (isPlainIdentifier(segment)) {
            text += segment;
        } else {
            // Backslashes are doubled first; otherwise those added before backticks would be
            // doubled too. The segment a.b becomes `a.b`, distinct from the segments a and b.
            QString escaped = segment;
            escaped.replace(u'\\', u"\\\\"_s).replace(u'`', u"\\`"_s);
            text += u'`' + escaped + u'`';
        }
    }
    return text;
}

// Whole segments are compared: a is a prefix of a.b and of itself, but not of ab.
bool FieldPath::isPrefixOf(const FieldPath& other) const
{
    if (m_documentId || other.m_documentId || m_segments.size() > other.m_segments.size()) {
        return false;
    }
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i) != other.m_segments.at(i)) {
            return false;
        }
    }
    return true;
}

// A dot in the segment does not split it.
FieldPath FieldPath::child(const QString& segment) const
{
    QStringList segments = m_segments;
    segments.append(segment);
    return FieldPath(std::move(segments));
}

} // namespace platform
