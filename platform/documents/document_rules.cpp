/*
 * Decides whether a request may go ahead by matching its path against stored patterns and asking
 * their conditions. allow() parses each pattern once; permits() then tries the refusals, and after
 * them the rules in the order they were added, until one says yes. Matching writes captures into
 * the request's own params, which a condition reads straight afterwards, so one request can be
 * reused for many documents. judgesDocumentsAlike() walks the same parsed patterns without a
 * document, to tell whether one answer holds for a whole collection.
 */
#include "document_rules.h"

#include "document_values.h"

#include <platform/log.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

bool isCapture(const QString& segment)
{
    return segment.size() >= 2 && segment.startsWith(u'{') && segment.endsWith(u'}');
}

bool isRestCapture(const QString& segment)
{
    return isCapture(segment) && segment.endsWith(u"=**}"_s);
}

// "{rest=**}" loses its braces, then the "=**", and leaves "rest".
QString captureName(const QString& segment)
{
    QString name = segment.mid(1, segment.size() - 2);
    if (name.endsWith(u"=**"_s)) {
        name.chop(3);
    }
    return name;
}

} // namespace

// Without a Reads the condition counts as reading anything, so judgesDocumentsAlike() answers
// false for every collection whose documents this rule can match.
void DocumentRules::allow(const QString& pattern, Operations operations, Condition condition)
{
    allow(pattern, operations, std::move(condition), Reads());
}

void DocumentRules::allow(const QString& pattern, Operations operations, Condition condition, Reads reads)
{
    const QStringList segments = pattern.split(u'/');
    bool valid = !pattern.isEmpty() && condition != nullptr;
    for (qsizetype i = 0; valid && i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        // A rest capture swallows all that follows, so it is accepted only in last place:
        // "a/{r=**}/b" is refused. A null condition is refused too, because permits() calls
        // conditions unchecked.
        valid = !segment.isEmpty() && (!isRestCapture(segment) || i == segments.size() - 1);
    }
    if (!valid) {
        logLine(u"DocumentRules: refused invalid rule pattern \"%1\" (%2:%3)"_s.arg(pattern, QString::fromLatin1(__FILE__))
                    .arg(__LINE__));
        return;
    }
    m_rules.append(Rule{parse(segments), operations, std::move(condition), std::move(reads), {}});
    // Every rule learns the names the others capture, so that a match leaves none of them set.
    const auto capturesOf = [](const Rule& rule) {
        QStringList names;
        for (const Segment& segment : rule.pattern) {
            if (segment.kind != Segment::Kind::Literal) {
                names.append(segment.text);
            }
        }
        return names;
    };
    // Every name any rule captures, once, in the order of the rules.
    QStringList allNames;
    for (const Rule& rule : std::as_const(m_rules)) {
        for (const QString& name : capturesOf(rule)) {
            if (!allNames.contains(name)) {
                allNames.append(name);
            }
        }
    }
    // All rules are redone, since a new rule can bring names the older ones lack. With
    // "users/{uid}" and "teams/{team}", the first gets the foreign name "team" and the second
    // "uid".
    for (Rule& rule : m_rules) {
        const QStringList own = capturesOf(rule);
        rule.foreignNames.clear();
        for (const QString& name : std::as_const(allNames)) {
            if (!own.contains(name)) {
                rule.foreignNames.append(name);
            }
        }
    }
}

QList<DocumentRules::Segment> DocumentRules::parse(const QStringList& segments)
{
    QList<Segment> parsed;
    parsed.reserve(segments.size());
    for (const QString& segment : segments) {
        // Must be tested before isCapture(), which is true for "{rest=**}" as well.
        if (isRestCapture(segment)) {
            parsed.append({Segment::Kind::Rest, captureName(segment)});
        } else if (isCapture(segment)) {
            parsed.append({Segment::Kind::Capture, captureName(segment)});
        } else {
            parsed.append({Segment::Kind::Literal, segment});
        }
    }
    return parsed;
}

// A failed match may leave some captures set from the segments it got through. That does no harm
// to a later match, which sets all its own names and empties the foreign ones, so its condition
// sees no leftovers.
bool DocumentRules::matches(const Rule& rule, Request& request)
{
    if (!matchSegments(rule.pattern, request.segments, request.path, request.isCollection, request.params)) {
        return false;
    }
    for (const QString& name : rule.foreignNames) {
        request.params.clear(name);
    }
    return true;
}

// Walks pattern and path side by side; both must end together. For "users/{uid}/{rest=**}" and
// "users/u1/notes/n1", uid becomes "u1", and the loop over slashes moves start from 0 to 6 to 9,
// so rest becomes "notes/n1". For "users/u1" no second slash is found, start is -1 and rest is
// empty, which still matches.
bool DocumentRules::matchSegments(const QList<Segment>& pattern, const QStringList& path, const QString& pathText,
                                  bool isCollection, Captures& params)
{
    // A collection-wide check stands for "some document of this collection": one more segment
    // that only a capture can match.
    const qsizetype pathLength = path.size() + (isCollection ? 1 : 0);
    qsizetype i = 0;
    bool matched = true;
    for (; i < pattern.size(); ++i) {
        const Segment& segment = pattern.at(i);
        if (segment.kind == Segment::Kind::Rest) {
            // The rest of the path from segment i on, as it stands in the path's text.
            qsizetype start = 0;
            for (qsizetype slash = 0; slash < i && start >= 0; ++slash) {
                start = pathText.indexOf(u'/', start);
                start = start < 0 ? -1 : start + 1;
            }
            params.set(segment.text, start < 0 || i >= path.size() ? QString() : pathText.mid(start));
            // Counts the whole path as consumed, so that the final length check passes.
            i = pathLength;
            break;
        }
        if (i >= pathLength) {
            matched = false;
            break;
        }
        const bool unknown = i >= path.size();
        if (segment.kind == Segment::Kind::Capture) {
            params.set(segment.text, unknown ? QString() : path.at(i));
        } else if (unknown || segment.text != path.at(i)) {
            matched = false;
            break;
        }
    }
    return matched && i == pathLength;
}

void DocumentRules::refuseWhen(Operations operations, Condition condition)
{
    if (condition == nullptr) {
        return;
    }
    m_refusals.append(Refusal{operations, std::move(condition)});
}

bool DocumentRules::permits(Request& request) const
{
    // Refusals run before any pattern is matched for this request, so their conditions cannot rely
    // on its params.
    for (const Refusal& refusal : m_refusals) {
        if (refusal.operations.testFlag(request.operation) && refusal.condition(request)) {
            return false;
        }
    }
    for (const Rule& rule : m_rules) {
        if (!rule.operations.testFlag(request.operation)) {
            continue;
        }
        if (!matches(rule, request)) {
            continue;
        }
        // A no from one rule does not end the search; a later matching rule may still allow the
        // request.
        if (rule.condition(request)) {
            return true;
        }
    }
    return false;
}

// With allowOwnUserDocuments(), "users/u1/notes" has own = 3: uid sits at 1 and the condition does
// not read rest, so one answer fits all. For "users", own = 1 is the place of uid, which the
// condition reads, so the documents must be judged one by one.
bool DocumentRules::judgesDocumentsAlike(const QStringList& collectionSegments, Operation operation) const
{
    for (const Refusal& refusal : m_refusals) {
        if (refusal.operations.testFlag(operation)) {
            return false;
        }
    }
    // A document of the collection has one segment more than the collection, at `own`.
    const qsizetype own = collectionSegments.size();
    for (const Rule& rule : m_rules) {
        if (!rule.operations.testFlag(operation)) {
            continue;
        }
        // Whether the pattern can match a document of the collection at all, and if so whether
        // it tells documents apart: a literal at the document's own place, or a capture of that
        // place (alone or in a rest) that the condition reads.
        bool canMatch = true;
        bool tellsApart = rule.reads.anything;
        qsizetype i = 0;
        for (; i < rule.pattern.size(); ++i) {
            const Segment& segment = rule.pattern.at(i);
            if (segment.kind == Segment::Kind::Rest) {
                canMatch = i <= own + 1; // matches whatever follows, nothing included
                // A rest starting at own + 1 lies behind the document's identifier and captures
                // nothing, so it cannot tell documents apart.
                tellsApart = tellsApart || (i <= own && rule.reads.captures.contains(segment.text));
                break;
            }
            if (i > own) {
                canMatch = false; // longer than the document's path
                break;
            }
            if (segment.kind == Segment::Kind::Literal) {
                if (i == own) {
                    tellsApart = true;
                } else if (segment.text != collectionSegments.at(i)) {
                    canMatch = false;
                    break;
                }
            } else if (i == own && rule.reads.captures.contains(segment.text)) {
                tellsApart = true;
            }
        }
        // i reaches the pattern's size only when the loop ran to its end, so patterns ending in a
        // rest capture are not held to an exact length.
        if (canMatch && i == rule.pattern.size() && i != own + 1) {
            canMatch = false; // shorter than the document's path
        }
        if (canMatch && tellsApart) {
            return false;
        }
    }
    return true;
}

std::optional<QHash<QString, QString>> DocumentRules::matchPath(const QString& pattern, const QString& path)
{
    Captures params;
    if (!matchSegments(parse(pattern.split(u'/')), path.split(u'/'), path, false, params)) {
        return std::nullopt;
    }
    return params.toHash();
}

// The pointer refers into m_entries, so use it before the captures change.
const QString* DocumentRules::Captures::find(const QString& name) const
{
    for (const auto& [captured, text] : m_entries) {
        if (captured == name) {
            return &text;
        }
    }
    return nullptr;
}

QString DocumentRules::Captures::value(const QString& name) const
{
    const QString* text = find(name);
    return text != nullptr ? *text : QString();
}

void DocumentRules::Captures::set(const QString& name, const QString& text)
{
    for (auto& [captured, kept] : m_entries) {
        if (captured == name) {
            kept = text;
            return;
        }
    }
    m_entries.append({name, text});
}

void DocumentRules::Captures::clear(const QString& name)
{
    for (auto& [captured, kept] : m_entries) {
        if (captured == name) {
            kept.clear();
            return;
        }
    }
}

QHash<QString, QString> DocumentRules::Captures::toHash() const
{
    QHash<QString, QString> hash;
    for (const auto& [captured, text] : m_entries) {
        hash.insert(captured, text);
    }
    return hash;
}

std::optional<QVariantMap> DocumentRules::Request::read(const QString& otherPath) const
{
    // A missing document is cached as well, as an empty optional; hence the test is for the entry,
    // not for its value.
    if (const auto it = readCache.constFind(otherPath); it != readCache.cend()) {
        return it.value();
    }
    std::optional<QVariantMap> data = readDocument ? readDocument(otherPath) : std::nullopt;
    readCache.insert(otherPath, data);
    return data;
}

std::optional<QVariantMap> DocumentRules::Request::readAfter(const QString& otherPath) const
{
    // The fallback shares readCache, so a path already fetched by read() is not fetched again.
    if (!readDocumentAfter) {
        return read(otherPath);
    }
    if (const auto it = readAfterCache.constFind(otherPath); it != readAfterCache.cend()) {
        return it.value();
    }
    std::optional<QVariantMap> data = readDocumentAfter(otherPath);
    readAfterCache.insert(otherPath, data);
    return data;
}

QVariantMap DocumentRules::Request::existingData() const
{
    return existing.exists() ? existing.data() : QVariantMap();
}

// Lists added and changed keys first, then removed ones: {a:1, b:2} becoming {a:1, c:3} gives "c",
// "b". A deletion has no incoming data, so it lists every stored key.
QStringList DocumentRules::Request::changedKeys() const
{
    const QVariantMap before = existingData();
    const QVariantMap after = incomingData();
    QStringList keys;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend() || !document_values::identical(old.value(), it.value())) {
            keys.append(it.key());
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key())) {
            keys.append(it.key());
        }
    }
    return keys;
}

std::optional<QVariant> DocumentRules::Request::queryEquals(const QString& field) const
{
    if (query == nullptr) {
        return std::nullopt;
    }
    for (const QueryFilter& filter : query->filters) {
        // Only a one-segment path counts: a filter on the nested field "owner.id" does not answer
        // for "owner". The first matching filter wins.
        if (filter.op == QueryOperator::Equal && !filter.field.isDocumentId() && filter.field.segments() == QStringList{field}) {
            return filter.value;
        }
    }
    return std::nullopt;
}

void DocumentRules::allowOwnUserDocuments()
{
    // The collection-wide check of "users" captures an empty uid, so the sign-in test keeps a
    // caller with an empty uid from matching it. If the condition ever reads more than uid and the
    // caller, the Reads must change with it, or judgesDocumentsAlike() will answer wrongly.
    allow(
        u"users/{uid}/{rest=**}"_s, kAll,
        [](const Request& request) { return request.caller.isSignedIn() && request.caller.uid == request.param(u"uid"_s); },
        Reads::onlyCaptures({u"uid"_s}));
}

std::shared_ptr<DocumentRules> DocumentRules::ownUserDocuments()
{
    auto rules = std::make_shared<DocumentRules>();
    rules->allowOwnUserDocuments();
    return rules;
}

} // namespace platform
