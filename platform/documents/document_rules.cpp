#include "document_rules.h"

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

QString captureName(const QString& segment)
{
    QString name = segment.mid(1, segment.size() - 2);
    if (name.endsWith(u"=**"_s)) {
        name.chop(3);
    }
    return name;
}

} // namespace

void DocumentRules::allow(const QString& pattern, Operations operations, Condition condition)
{
    const QStringList segments = pattern.split(u'/');
    bool valid = !pattern.isEmpty() && condition != nullptr;
    for (qsizetype i = 0; valid && i < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        valid = !segment.isEmpty() && (!isRestCapture(segment) || i == segments.size() - 1);
    }
    if (!valid) {
        logLine(u"DocumentRules: refused invalid rule pattern \"%1\" (%2:%3)"_s.arg(pattern, QString::fromLatin1(__FILE__))
                    .arg(__LINE__));
        return;
    }
    QList<Segment> parsed;
    for (const QString& segment : segments) {
        if (isRestCapture(segment)) {
            parsed.append({Segment::Kind::Rest, captureName(segment)});
        } else if (isCapture(segment)) {
            parsed.append({Segment::Kind::Capture, captureName(segment)});
        } else {
            parsed.append({Segment::Kind::Literal, segment});
        }
    }
    m_rules.append(Rule{std::move(parsed), operations, std::move(condition), {}});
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
    for (Rule& rule : m_rules) {
        const QStringList own = capturesOf(rule);
        rule.foreignNames.clear();
        for (const Rule& other : std::as_const(m_rules)) {
            for (const QString& name : capturesOf(other)) {
                if (!own.contains(name) && !rule.foreignNames.contains(name)) {
                    rule.foreignNames.append(name);
                }
            }
        }
    }
}

bool DocumentRules::matches(const Rule& rule, Request& request)
{
    const QList<Segment>& pattern = rule.pattern;
    const QStringList& path = request.segments;
    // A collection-wide check stands for "some document of this collection": one more segment
    // that only a capture can match.
    const qsizetype pathLength = path.size() + (request.isCollection ? 1 : 0);
    qsizetype i = 0;
    bool matched = true;
    for (; i < pattern.size(); ++i) {
        const Segment& segment = pattern.at(i);
        if (segment.kind == Segment::Kind::Rest) {
            // The rest of the path from segment i on, as it stands in the path's text.
            qsizetype start = 0;
            for (qsizetype slash = 0; slash < i && start >= 0; ++slash) {
                start = request.path.indexOf(u'/', start);
                start = start < 0 ? -1 : start + 1;
            }
            request.params[segment.text] = start < 0 || i >= path.size() ? QString() : request.path.mid(start);
            i = pathLength;
            break;
        }
        if (i >= pathLength) {
            matched = false;
            break;
        }
        const bool unknown = i >= path.size();
        if (segment.kind == Segment::Kind::Capture) {
            request.params[segment.text] = unknown ? QString() : path.at(i);
        } else if (unknown || segment.text != path.at(i)) {
            matched = false;
            break;
        }
    }
    if (!matched || i != pathLength) {
        return false;
    }
    for (const QString& name : rule.foreignNames) {
        if (const auto it = request.params.find(name); it != request.params.end()) {
            it.value() = QString();
        }
    }
    return true;
}

bool DocumentRules::permits(Request& request) const
{
    for (const Rule& rule : m_rules) {
        if (!rule.operations.testFlag(request.operation)) {
            continue;
        }
        if (!matches(rule, request)) {
            continue;
        }
        if (rule.condition(request)) {
            return true;
        }
    }
    return false;
}

void DocumentRules::allowOwnUserDocuments()
{
    allow(u"users/{uid}/{rest=**}"_s, kAll, [](const Request& request) {
        return request.caller.isSignedIn() && request.caller.uid == request.param(u"uid"_s);
    });
}

std::shared_ptr<DocumentRules> DocumentRules::ownUserDocuments()
{
    auto rules = std::make_shared<DocumentRules>();
    rules->allowOwnUserDocuments();
    return rules;
}

} // namespace platform
