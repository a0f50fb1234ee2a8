/*
 * Turns slash-separated text or a list of segments into a checked path, and derives parents and
 * children from it. Failures are values, not exceptions: a path that breaks a rule comes back with
 * m_error set and no segments. segmentError() holds the rules for one segment. Successful calls to
 * parse(), parent() and child() end in fromSegments(), which joins the text and checks its length,
 * so m_segments and m_text are set together or are both empty.
 */
#include "document_path.h"

#include "document_values.h"

#include <platform/well_formed_text.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr qsizetype kMaxPathBytes = 6144;

} // namespace

QString DocumentPath::segmentError(const QString& segment)
{
    if (segment.isEmpty()) {
        return u"A path segment must not be empty"_s;
    }
    if (segment.contains(u'/')) {
        return u"A path segment must not contain \"/\": \"%1\""_s.arg(segment);
    }
    if (segment == u"."_s || segment == u".."_s) {
        return u"A path segment must not be \"%1\""_s.arg(segment);
    }
    if (!WellFormedText::isWellFormed(segment)) {
        // Written as UTF-8 it would name another document.
        return u"A path segment %1"_s.arg(WellFormedText::fault(segment));
    }
    return {};
}

DocumentPath DocumentPath::parse(const QString& text)
{
    DocumentPath path;
    if (text.isEmpty()) {
        path.m_error = u"A path must not be empty"_s;
        return path;
    }
    // split() keeps empty parts, so a leading, trailing or doubled slash, as in "a//b", yields an
    // empty segment and is refused.
    const QStringList segments = text.split(u'/');
    for (const QString& segment : segments) {
        const QString error = segmentError(segment);
        if (!error.isEmpty()) {
            path.m_error = u"Invalid path \"%1\": %2"_s.arg(text, error);
            return path;
        }
    }
    return fromSegments(segments);
}

DocumentPath DocumentPath::fromSegments(const QStringList& segments)
{
    DocumentPath path;
    if (segments.isEmpty()) {
        path.m_error = u"A path must not be empty"_s;
        return path;
    }
    for (const QString& segment : segments) {
        const QString error = segmentError(segment);
        if (!error.isEmpty()) {
            path.m_error = error;
            return path;
        }
    }
    path.m_segments = segments;
    path.m_text = segments.join(u'/');
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so text of up to 2048 units (2048 * 3 = 6144)
    // cannot exceed the limit and skips the conversion.
    if (path.m_text.size() * 3 > kMaxPathBytes && path.m_text.toUtf8().size() > kMaxPathBytes) {
        path.m_error = u"A path must not be longer than %1 bytes"_s.arg(kMaxPathBytes);
        path.m_segments.clear();
        path.m_text.clear();
    }
    return path;
}

DocumentPath DocumentPath::parent() const
{
    if (!isValid() || m_segments.size() < 2) {
        DocumentPath none;
        none.m_error = u"The path has no parent"_s;
        return none;
    }
    return fromSegments(m_segments.mid(0, m_segments.size() - 1));
}

DocumentPath DocumentPath::child(const QString& segment) const
{
    // Returning the path itself keeps its error, so a chain of child() calls reports the first
    // fault.
    if (!isValid()) {
        return *this;
    }
    const QString error = segmentError(segment);
    if (!error.isEmpty()) {
        DocumentPath invalid;
        invalid.m_error = u"Invalid path below \"%1\": %2"_s.arg(m_text, error);
        return invalid;
    }
    QStringList segments = m_segments;
    segments.append(segment);
    return fromSegments(segments);
}

int DocumentPath::compare(const QString& a, const QString& b)
{
    // "/" below every other character, so that "T1/x" sorts before "T1-a/x" as the segment "T1"
    // sorts before "T1-a".
    return document_values::compareStrings(a, b, u'/');
}

} // namespace platform
