#pragma once

#include <platform/preferences/element_digest.h>
#include <platform/preferences/preferences_store.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class SqliteDatabase;
class SqliteStatement;
class SqliteStatementCache;
struct SqliteStatus;

// The JSON lists the preferences store keeps element by element.
//
// Such a list is a row of `preferences` of kind "elements" (with no value) and one row of
// `preference_elements` per element, under the same key, with its position; its text is "[", the
// elements in the order of their positions separated by ",", then "]" (jsonListText), byte for
// byte the text it was written as. Writing a list again compares it with what is stored and
// changes only the rows that differ: one changed element is one row updated, an element added at
// the end one row inserted, whatever the length of the list. Positions leave room between them,
// so that an element added between two others takes a free position; when there is none, the
// positions are numbered again.
//
// It keeps what it last read or wrote of each list: each element's row and the digest of its text
// (ElementDigest), never the text, so that a list of thousands of large elements costs it a few
// dozen bytes per element. A write compares each element with the stored one by digest, and an
// element may be handed by its reference (ElementDigest::reference()) instead of its text: it then
// stands for the stored element with that digest, whose text is read back from the file only when
// it has to move to another row. What it keeps is dropped when another connection changed the
// file (PRAGMA data_version) and when a transaction it wrote in was not committed. Used on the
// store's worker only.
class PreferenceElements {
public:
    // Positions of consecutive elements as they are first written and numbered again.
    static constexpr qint64 kPositionStep = qint64(1) << 20;

    PreferenceElements(SqliteDatabase& db, SqliteStatementCache& statements) : m_db(db), m_statements(statements) {}

    // The elements of the list under `key` (which the caller found to be of kind "elements"), in
    // order, read from the file; nothing, with the reason in `error`, when they cannot be read.
    // Their digests are taken in parts run by `runParts` and kept.
    std::optional<JsonListElements> read(const QString& key, QString* error,
                                         const PartRunner& runParts = runPartsInOrder);
    // The references to the elements of the list under `key` as last read or written (see
    // ElementDigest), in order; empty when they are not kept.
    JsonListElements referencesOf(const QString& key) const;
    // The first `count` of them (all when there are fewer), read from the file without the others,
    // which keeps nothing more of the list.
    std::optional<JsonListElements> readHead(const QString& key, qsizetype count, QString* error);

    // Inside the caller's transaction: makes the list under `key` hold `elements`, with the
    // preferences row of kind "elements", whatever `key` held before. False, with the reason in
    // `error`, when a statement failed or a reference names no element the list holds; the
    // caller then rolls back and calls rolledBack().
    bool write(const QString& key, const JsonListElements& elements, QString* error);
    // What replaceElement() did.
    enum class ElementWrite { written, refused, failed };
    // Inside the caller's transaction: puts `change.text` in place of one element of the list under
    // `key` (or after the others), one row updated or inserted. Refused, writing nothing, when the
    // list is not kept element by element or the rows differ from what `change` expects there
    // (their number, the text at the index); failed, with the reason in `error`, when a statement
    // failed (the caller then rolls back and calls rolledBack()).
    ElementWrite replaceElement(const QString& key, const ListElementChange& change, QString* error);
    // Inside the caller's transaction: removes the element rows of `key` (which now holds another
    // value, or none).
    bool removeElements(const QString& key, QString* error);

    // The caller's transaction was committed: what was written is now what is stored.
    void committed();
    // The caller's transaction was rolled back: nothing that was written is kept.
    void rolledBack();

private:
    struct Row {
        qint64 rowid = 0;
        qint64 position = 0;
        ElementDigest digest;
    };
    using Rows = QList<Row>;

    SqliteStatement* statement(const QString& sql, QString* error);
    // Drops what is kept when another connection changed the file since the last look.
    void forgetIfChangedElsewhere();
    // The rows of `key` as stored (kept or read); nothing when they cannot be read.
    const Rows* rowsOf(const QString& key, QString* error);
    // Reads the rows of `key` from the file, with their texts in `texts` when given, and keeps them.
    const Rows* readRows(const QString& key, JsonListElements* texts, const PartRunner& runParts, QString* error);
    // The texts the elements at `indexes` of `elements` stand for, read before any row changes:
    // their own, or, for a reference, the text of the row of `stored` with its digest. Nothing,
    // with the reason in `error`, when a reference names no row or a row cannot be read.
    std::optional<QHash<qsizetype, QByteArray>> textsOf(const JsonListElements& elements, const QList<qsizetype>& indexes,
                                                       const Rows& stored, QString* error);
    bool numberAgain(Rows& rows, QString* error);
    // Whether `key` holds a list kept element by element (what this transaction did to it counts).
    std::optional<bool> isKeptAsElements(const QString& key, QString* error);
    // write() of a list as long as the one stored: its rows stay, and each whose text changed
    // takes the new one, without a copy of the others.
    bool writeInPlace(const QString& key, const JsonListElements& elements, const QList<ElementDigest>& digests,
                      QString* error);

    SqliteDatabase& m_db;
    SqliteStatementCache& m_statements;
    // The rows of each list as the file holds them.
    QHash<QString, Rows> m_known;
    // The rows written by the transaction in progress, and the keys whose rows it removed.
    QHash<QString, Rows> m_written;
    QList<QString> m_removed;
    std::optional<qint64> m_dataVersion;
};

} // namespace platform
