#pragma once

#include "document_snapshot.h"
#include "query_definition.h"

#include <platform/caller.h>

#include <QFlags>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// Who may read and write which documents. Rules are allow-rules over path patterns; a request is
// allowed when at least one rule whose pattern matches its path and whose operations include
// its operation says yes; everything else is refused with "permission-denied".
//
// Patterns are slash-separated: a literal segment matches itself, "{name}" matches one segment
// and captures it, and a last segment "{name=**}" matches zero or more segments. So
// "users/{uid}/{rest=**}" covers the document users/{uid} and everything below it.
//
// Conditions run on the database's worker thread, never on the UI thread; they must only use
// the request (including readDocument, which reads other documents as they were before the
// write being judged).
class DocumentRules {
public:
    enum class Operation {
        Get = 0x1,    // reading one document
        List = 0x2,   // a query: once for the collection, then once for every result
        Create = 0x4, // writing a document that does not exist
        Update = 0x8, // writing a document that exists
        Delete = 0x10,
    };
    Q_DECLARE_FLAGS(Operations, Operation)

    static constexpr Operations kRead = Operations(0x1 | 0x2);
    static constexpr Operations kWrite = Operations(0x4 | 0x8 | 0x10);
    static constexpr Operations kAll = Operations(0x1F);

    // The segments a matching pattern captured, by name. A rule captures a few names at most, so
    // they are kept in the order first captured and found by comparing names: a query judges
    // every result with one request, and its captures are set again for each.
    class Captures {
    public:
        // The captured text; empty when the name was not captured.
        QString value(const QString& name) const;
        bool contains(const QString& name) const { return find(name) != nullptr; }
        qsizetype size() const { return m_entries.size(); }
        bool isEmpty() const { return m_entries.isEmpty(); }
        // Sets a capture, adding the name when it is new.
        void set(const QString& name, const QString& text);
        // Empties a capture that is present; adds nothing.
        void clear(const QString& name);
        QHash<QString, QString> toHash() const;

    private:
        const QString* find(const QString& name) const;

        QList<std::pair<QString, QString>> m_entries;
    };

    struct Request {
        Operation operation = Operation::Get;
        // The document's path; for the collection-wide check of a query, the collection's path
        // (then `isCollection` is true and a pattern's last "{name}" matches it with empty text).
        QString path;
        QStringList segments;
        bool isCollection = false;
        // Segments captured by the matching pattern ("uid" -> "u1"); names that only other
        // rules capture may be present with empty values.
        Captures params;
        Caller caller;
        // The stored document (exists() is false when there is none); its fields are decoded
        // only when a condition reads them.
        DocumentSnapshot existing;
        // The document as the write would leave it (create and update).
        std::optional<QVariantMap> incoming;
        // When the commit being judged is made (writes only): the time its server timestamps
        // take, so that a rule can tell them from times the caller wrote.
        std::optional<Timestamp> time;
        // The query being judged (List only), so that a rule can require what it asks for.
        const QueryDefinition* query = nullptr;
        // Reads another document (its fields, or nothing when it does not exist).
        std::function<std::optional<QVariantMap>(const QString& path)> readDocument;
        // Reads another document as the whole commit being judged would leave it (set by writes
        // only; reads fall back to readDocument when it is not set).
        std::function<std::optional<QVariantMap>(const QString& path)> readDocumentAfter;

        QString param(const QString& name) const { return params.value(name); }

        // readDocument and readDocumentAfter, each path read once per request: a query judges
        // every result with one request, and conditions of many results read the same documents.
        std::optional<QVariantMap> read(const QString& path) const;
        std::optional<QVariantMap> readAfter(const QString& path) const;
        // The fields of the stored document (empty when there is none) and of the document as
        // the write leaves it (empty for reads and deletions).
        QVariantMap existingData() const;
        QVariantMap incomingData() const { return incoming.value_or(QVariantMap()); }
        // The top-level keys whose values the write adds, changes or removes.
        QStringList changedKeys() const;
        // The value the query's equality filter on a top-level `field` asks for; nothing when it
        // has none (or this is no query).
        std::optional<QVariant> queryEquals(const QString& field) const;

        // Filled by read() and readAfter().
        mutable QHash<QString, std::optional<QVariantMap>> readCache;
        mutable QHash<QString, std::optional<QVariantMap>> readAfterCache;
    };

    using Condition = std::function<bool(const Request& request)>;

    // What a condition reads of the request. By default anything. A rule whose condition reads
    // nothing of the document it judges (its fields, path or segments) but the captures named here
    // (beside the caller, the operation, the query and other documents) says so; a query whose
    // documents such rules cannot tell apart judges its first result for all of them.
    struct Reads {
        bool anything = true;
        QStringList captures;

        static Reads onlyCaptures(QStringList names) { return Reads{false, std::move(names)}; }
    };

    // Adds an allow-rule. An invalid pattern is refused with a soft assertion (logged).
    void allow(const QString& pattern, Operations operations, Condition condition);
    void allow(const QString& pattern, Operations operations, Condition condition, Reads reads);
    // Adds a refusal: a request of those operations for which the condition holds is refused,
    // whatever the allow-rules say. Rules can only narrow what they allow with it (tests make one
    // kind of write fail on purpose under otherwise unchanged rules).
    void refuseWhen(Operations operations, Condition condition);
    // True when no refusal holds and a rule allows the request (its `params` are filled in for
    // each rule tried).
    bool permits(Request& request) const;
    bool isEmpty() const { return m_rules.isEmpty(); }
    // True when every document directly in the collection with these path segments gets the
    // same answer under `operation`: no refusal concerns the operation, and every rule of the
    // operation that can match such a document neither names it by a literal segment nor reads
    // it (its fields, path, or a capture that holds its identifier).
    bool judgesDocumentsAlike(const QStringList& collectionSegments, Operation operation) const;

    // Matches a document path against a pattern of the form allow() takes; the captured segments
    // when it matches.
    static std::optional<QHash<QString, QString>> matchPath(const QString& pattern, const QString& path);

    // The rules every installation starts with: a signed-in user may read and write users/{uid}
    // and everything below it, and nothing else.
    static std::shared_ptr<DocumentRules> ownUserDocuments();
    // Adds the rule of ownUserDocuments to these rules.
    void allowOwnUserDocuments();

private:
    // One segment of a pattern, parsed once when the rule is added.
    struct Segment {
        enum class Kind { Literal, Capture, Rest };
        Kind kind = Kind::Literal;
        // The literal text, or the name a capture is known by.
        QString text;
    };

    struct Rule {
        QList<Segment> pattern;
        Operations operations;
        Condition condition;
        Reads reads;
        // Names other rules capture and this one does not: emptied when this one matches.
        QStringList foreignNames;
    };

    // True when the rule's pattern matches; its captures are then in `params`, and the names
    // only other rules capture are empty.
    static bool matches(const Rule& rule, Request& request);
    // Matches the segments of `pathText` against a parsed pattern, captures into `params`.
    static bool matchSegments(const QList<Segment>& pattern, const QStringList& path, const QString& pathText,
                              bool isCollection, Captures& params);
    static QList<Segment> parse(const QStringList& segments);

    struct Refusal {
        Operations operations;
        Condition condition;
    };

    QList<Rule> m_rules;
    QList<Refusal> m_refusals;
};

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::DocumentRules::Operations)
