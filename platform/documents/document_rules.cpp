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
    m_rules.append(Rule{segments, operations, std::move(condition)});
}

bool DocumentRules::matches(const QStringList& pattern, const QStringList& path, bool isCollection,
                            QHash<QString, QString>& params)
{
    // A collection-wide check stands for "some document of this collection": one more segment
    // that only a capture can match.
    const qsizetype pathLength = path.size() + (isCollection ? 1 : 0);
    qsizetype i = 0;
    for (; i < pattern.size(); ++i) {
        const QString& segment = pattern.at(i);
        if (isRestCapture(segment)) {
            QStringList rest = path.mid(i);
            params.insert(captureName(segment), rest.join(u'/'));
            return true;
        }
        if (i >= pathLength) {
            return false;
        }
        const bool unknown = i >= path.size();
        if (isCapture(segment)) {
            params.insert(captureName(segment), unknown ? QString() : path.at(i));
        } else if (unknown || segment != path.at(i)) {
            return false;
        }
    }
    return i == pathLength;
}

bool DocumentRules::permits(Request& request) const
{
    for (const Rule& rule : m_rules) {
        if (!rule.operations.testFlag(request.operation)) {
            continue;
        }
        request.params.clear();
        if (!matches(rule.pattern, request.segments, request.isCollection, request.params)) {
            continue;
        }
        if (rule.condition(request)) {
            return true;
        }
    }
    return false;
}

std::optional<QHash<QString, QString>> DocumentRules::matchPath(const QString& pattern, const QString& path)
{
    QHash<QString, QString> params;
    if (!matches(pattern.split(u'/'), path.split(u'/'), false, params)) {
        return std::nullopt;
    }
    return params;
}

std::optional<QVariantMap> DocumentRules::Request::read(const QString& otherPath) const
{
    if (const auto it = readCache.constFind(otherPath); it != readCache.cend()) {
        return it.value();
    }
    std::optional<QVariantMap> data = readDocument ? readDocument(otherPath) : std::nullopt;
    readCache.insert(otherPath, data);
    return data;
}

std::optional<QVariantMap> DocumentRules::Request::readAfter(const QString& otherPath) const
{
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
        if (filter.op == QueryOperator::Equal && !filter.field.isDocumentId() && filter.field.segments() == QStringList{field}) {
            return filter.value;
        }
    }
    return std::nullopt;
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
