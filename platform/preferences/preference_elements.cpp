/*
 * Stores JSON lists as SQLite rows, one per element, and turns a new list into as few row changes
 * as a comparison of digests allows. A change first settles whether the key holds such a list,
 * then takes its rows from m_written, from m_known or from the file, and fetches the texts it
 * needs before it touches a row. New rows wait in m_written and removed keys in m_removed until
 * committed() carries them into m_known or rolledBack() drops them. The caller must end each
 * transaction with one of the two: both containers being empty is how the next change knows that
 * it is the first.
 */
#include "preference_elements.h"

#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_statement_cache.h>

#include <algorithm>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Equal positions are ordered by rowid, so that the order of the elements is the same at each
// read.
const QString kElementsReadSql = u"SELECT rowid, position, value FROM preference_elements WHERE key = ?1"
                                 " ORDER BY position, rowid"_s;
const QString kElementsHeadSql = u"SELECT value FROM preference_elements WHERE key = ?1"
                                 " ORDER BY position, rowid LIMIT ?2"_s;
const QString kElementUpdateSql = u"UPDATE preference_elements SET value = ?2 WHERE rowid = ?1"_s;
const QString kElementInsertSql = u"INSERT INTO preference_elements (key, position, value) VALUES (?1, ?2, ?3)"_s;
const QString kElementDeleteSql = u"DELETE FROM preference_elements WHERE rowid = ?1"_s;
const QString kElementMoveSql = u"UPDATE preference_elements SET position = ?2 WHERE rowid = ?1"_s;
const QString kElementsDeleteSql = u"DELETE FROM preference_elements WHERE key = ?1"_s;
const QString kElementsKindSql = u"SELECT kind FROM preferences WHERE key = ?1"_s;
// An upsert: a key that held a plain value before loses it here, since the value becomes NULL
// along with the new kind.
const QString kElementsRowSql = u"INSERT INTO preferences (key, kind, value) VALUES (?1, 'elements', NULL)"
                                " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"_s;

const QString kElementTextSql = u"SELECT value FROM preference_elements WHERE rowid = ?1"_s;

// The digest of every element (a reference names its own).
QList<ElementDigest> digestsOf(const JsonListElements& elements)
{
    QList<ElementDigest> digests;
    digests.reserve(elements.size());
    for (const QByteArray& element : elements) {
        digests.append(ElementDigest::of(element));
    }
    return digests;
}

} // namespace

// Null means that the statement could not be prepared, with the reason in `error`, which must not
// be null; on success `error` is left alone.
SqliteStatement* PreferenceElements::statement(const QString& sql, QString* error)
{
    SqliteStatus status;
    SqliteStatement* prepared = m_statements.statement(sql, &status);
    if (!prepared) {
        *error = status.message;
    }
    return prepared;
}

// SQLite changes data_version, as one connection sees it, when another connection commits to the
// file. The number means nothing by itself, so it is only compared with the one seen last. Only
// m_known is dropped: m_written belongs to the transaction in progress.
void PreferenceElements::forgetIfChangedElsewhere()
{
    QString error;
    SqliteStatement* version = statement(u"PRAGMA data_version"_s, &error);
    std::optional<qint64> now;
    if (version && version->step().code == SQLITE_ROW) {
        now = version->int64(0);
    }
    if (version) {
        version->reset();
    }
    // A version that could not be read counts as a change, as does the first look, when
    // m_dataVersion is still empty. The cost is one more read of the rows, never a write based on
    // stale ones.
    if (!now || now != m_dataVersion) {
        m_known.clear();
    }
    m_dataVersion = now;
}

// The rows of the transaction in progress come first, because m_known may still hold the same list
// as it was before. The pointer leads into one of the hashes and is good only until that hash
// changes, so callers copy or take the rows before they insert or remove anything.
const PreferenceElements::Rows* PreferenceElements::rowsOf(const QString& key, QString* error)
{
    if (auto written = m_written.constFind(key); written != m_written.cend()) {
        return &written.value();
    }
    if (auto known = m_known.constFind(key); known != m_known.cend()) {
        return &known.value();
    }
    return readRows(key, nullptr, runPartsInOrder, error);
}

// Both outputs are filled only after the last row was read: an error midway leaves `texts` and
// m_known as they were, rather than holding half a list.
const PreferenceElements::Rows* PreferenceElements::readRows(const QString& key, JsonListElements* texts,
                                                             const PartRunner& runParts, QString* error)
{
    SqliteStatement* select = statement(kElementsReadSql, error);
    if (!select) {
        return nullptr;
    }
    select->bind(1, key);
    Rows rows;
    JsonListElements read;
    SqliteStatus status;
    while ((status = select->step()).code == SQLITE_ROW) {
        rows.append(Row{.rowid = select->int64(0), .position = select->int64(1), .digest = {}});
        read.append(select->blob(2));
    }
    // The reset comes before the outcome is examined, so that a failed read also leaves the
    // statement ready for its next use.
    select->reset();
    if (status.code != SQLITE_DONE) {
        *error = status.message;
        return nullptr;
    }
    // The digests of a long list are taken a part at a time, several parts at once.
    constexpr qsizetype kRowsPerPart = 256;
    // Rounded up, so that a last part that is not full counts too: 600 rows make (600 + 255) / 256
    // = 3 parts, the third covering rows 512 to 599. No rows make no parts.
    const qsizetype parts = (rows.size() + kRowsPerPart - 1) / kRowsPerPart;
    // Each part writes the digests of its own range only, and the lists do not grow meanwhile, so
    // parts can run at once without a lock. `runParts` must not return before all of them are
    // done, since both lists are moved from afterwards.
    runParts(parts, [&rows, &read](qsizetype part) {
        const qsizetype end = std::min(rows.size(), (part + 1) * kRowsPerPart);
        for (qsizetype i = part * kRowsPerPart; i < end; ++i) {
            rows[i].digest = ElementDigest::of(read.at(i));
        }
    });
    if (texts) {
        *texts = std::move(read);
    }
    return &m_known.insert(key, std::move(rows)).value();
}

// Goes to the file even when the rows are kept, because only digests are kept and the caller wants
// the texts. The version is noted before the read, so that a later commit by another connection
// still shows as a change.
std::optional<JsonListElements> PreferenceElements::read(const QString& key, QString* error, const PartRunner& runParts)
{
    forgetIfChangedElsewhere();
    JsonListElements elements;
    if (!readRows(key, &elements, runParts, error)) {
        return std::nullopt;
    }
    return elements;
}

// Looks in m_known alone, so a list written in the open transaction gives its new references only
// after committed(). An empty result can also mean a kept list without elements.
JsonListElements PreferenceElements::referencesOf(const QString& key) const
{
    JsonListElements references;
    if (auto known = m_known.constFind(key); known != m_known.cend()) {
        references.reserve(known->size());
        for (const Row& row : *known) {
            references.append(row.digest.reference());
        }
    }
    return references;
}

// Reading everything first matters when elements trade places. With A and B stored and references
// to B and A handed in, updating the first row to B before reading A would find B in both rows,
// and A would be lost.
std::optional<QHash<qsizetype, QByteArray>> PreferenceElements::textsOf(const JsonListElements& elements,
                                                                        const QList<qsizetype>& indexes,
                                                                        const Rows& stored, QString* error)
{
    QHash<qsizetype, QByteArray> texts;
    QHash<ElementDigest, qint64> rowOfDigest;
    for (const qsizetype index : indexes) {
        const QByteArray& element = elements.at(index);
        const std::optional<ElementDigest> named = ElementDigest::ofReference(element);
        if (!named) {
            texts.insert(index, element);
            continue;
        }
        // Built at the first reference met, so that a write handing only full texts never pays for
        // it.
        if (rowOfDigest.isEmpty()) {
            rowOfDigest.reserve(stored.size());
            for (const Row& row : stored) {
                // Of several rows with the same digest the last one stays in the hash; any of them
                // would do, since they hold the same text.
                rowOfDigest.insert(row.digest, row.rowid);
            }
        }
        const auto row = rowOfDigest.constFind(*named);
        if (row == rowOfDigest.cend()) {
            *error = u"an element handed unchanged is no longer stored as it was read"_s;
            return std::nullopt;
        }
        SqliteStatement* select = statement(kElementTextSql, error);
        if (!select) {
            return std::nullopt;
        }
        select->bind(1, row.value());
        const SqliteStatus status = select->step();
        if (status.code == SQLITE_ROW) {
            texts.insert(index, select->blob(0));
        }
        select->reset();
        if (status.code != SQLITE_ROW) {
            *error = status.code == SQLITE_DONE ? u"a stored element is missing"_s : status.message;
            return std::nullopt;
        }
    }
    return texts;
}

// Neither takes digests nor touches m_known: a partial list kept there would pass for the whole
// one in the next write.
std::optional<JsonListElements> PreferenceElements::readHead(const QString& key, qsizetype count, QString* error)
{
    JsonListElements elements;
    SqliteStatement* select = statement(kElementsHeadSql, error);
    if (!select) {
        return std::nullopt;
    }
    select->bind(1, key);
    select->bind(2, static_cast<qint64>(count));
    SqliteStatus status;
    while ((status = select->step()).code == SQLITE_ROW) {
        elements.append(select->blob(0));
    }
    select->reset();
    if (status.code != SQLITE_DONE) {
        *error = status.message;
        return std::nullopt;
    }
    return elements;
}

// References are looked up among the rows stored under this key only. When the key does not hold a
// list kept by elements, `before` stays empty and any reference makes the write fail, so such a
// list must be handed with full texts.
bool PreferenceElements::write(const QString& key, const JsonListElements& elements, QString* error)
{
    if (m_written.isEmpty() && m_removed.isEmpty()) {
        // The first change of this transaction: nobody else writes while it holds the lock.
        forgetIfChangedElsewhere();
    }
    const std::optional<bool> keptAsElements = isKeptAsElements(key, error);
    if (!keptAsElements) {
        return false;
    }
    const bool storedAsElements = *keptAsElements;
    const QList<ElementDigest> digests = digestsOf(elements);
    Rows before;
    if (storedAsElements) {
        const Rows* stored = rowsOf(key, error);
        if (!stored) {
            return false;
        }
        // With equal lengths no row is added or removed, so positions and the preferences row can
        // stay as they are and elements are compared index by index.
        if (stored->size() == elements.size()) {
            return writeInPlace(key, elements, digests, error);
        }
        before = *stored;
    } else if (!removeElements(key, error)) {
        // Rows a list kept element by element left behind under a key that now holds another kind.
        return false;
    }

    const auto run = [&](SqliteStatement* statement) {
        const SqliteStatus status = statement->run();
        statement->reset();
        if (!status.ok()) {
            *error = status.message;
        }
        return status.ok();
    };

    // What stays: the elements the list begins and ends with as before. What lies between is
    // rewritten row by row: rows kept in order take the new texts, rows left over are removed, and
    // elements left over get new rows between their neighbours.
    const qsizetype count = elements.size();
    const qsizetype storedCount = before.size();
    // With A B C stored and A X Y C handed in, head is 1 and tail is 1, which leaves two changed
    // elements for one replaced row: X goes into the row of B and Y gets a new row.
    qsizetype head = 0;
    while (head < count && head < storedCount && digests.at(head) == before.at(head).digest) {
        ++head;
    }
    qsizetype tail = 0;
    // The bounds leave out what the head already took. When A A becomes A, head is 1 and tail must
    // stay 0; otherwise the single element would count twice and changedCount would be negative.
    while (tail < count - head && tail < storedCount - head
           && digests.at(count - 1 - tail) == before.at(storedCount - 1 - tail).digest) {
        ++tail;
    }
    const qsizetype changedCount = count - head - tail;
    const qsizetype replacedCount = storedCount - head - tail;
    // The texts to be written, known before any row changes (a reference may name a row that the
    // write is about to change).
    QList<qsizetype> writtenIndexes;
    for (qsizetype k = 0; k < changedCount; ++k) {
        // The first test also guards the second: past the replaced rows, head + k is a row of the
        // tail or beyond the end. The update and insert loops below use the same conditions, so
        // each text they ask for is in `texts`.
        if (k >= replacedCount || digests.at(head + k) != before.at(head + k).digest) {
            writtenIndexes.append(head + k);
        }
    }
    const std::optional<QHash<qsizetype, QByteArray>> texts = textsOf(elements, writtenIndexes, before, error);
    if (!texts) {
        return false;
    }
    Rows after;
    after.reserve(count);
    for (qsizetype i = 0; i < head; ++i) {
        after.append(before.at(i));
    }
    // An updated row keeps its rowid and position, so the order is unaffected. `after` is filled
    // in list order throughout, which the choice of positions and numberAgain() rely on.
    for (qsizetype k = 0; k < std::min(changedCount, replacedCount); ++k) {
        const Row& old = before.at(head + k);
        const ElementDigest& digest = digests.at(head + k);
        if (digest != old.digest) {
            SqliteStatement* update = statement(kElementUpdateSql, error);
            if (!update) {
                return false;
            }
            update->bind(1, old.rowid).bind(2, texts->value(head + k));
            if (!run(update)) {
                return false;
            }
        }
        after.append(Row{.rowid = old.rowid, .position = old.position, .digest = digest});
    }
    for (qsizetype k = changedCount; k < replacedCount; ++k) {
        SqliteStatement* remove = statement(kElementDeleteSql, error);
        if (!remove) {
            return false;
        }
        remove->bind(1, before.at(head + k).rowid);
        if (!run(remove)) {
            return false;
        }
    }
    bool renumber = false;
    const qsizetype added = std::max<qsizetype>(changedCount - replacedCount, 0);
    if (added > 0) {
        // The neighbours of the gap: the last row kept so far and the first row of the tail.
        // Either is missing when the new elements stand at that end of the list.
        const std::optional<qint64> low = after.isEmpty() ? std::nullopt : std::optional(after.last().position);
        const std::optional<qint64> high =
            tail > 0 ? std::optional(before.at(storedCount - tail).position) : std::nullopt;
        qint64 first = 0;
        qint64 step = kPositionStep;
        if (low && high) {
            // Splits the gap evenly. Between 0 and 1048576, three new elements get a step of
            // 262144 and the positions 262144, 524288 and 786432. Between 5 and 6 the division
            // gives 0, so there is no free position and the list is numbered again.
            step = (*high - *low) / (added + 1);
            renumber = step < 1;
            first = *low + step;
        } else if (low) {
            first = *low + kPositionStep;
        } else if (high) {
            // Counts back from the first stored row, so positions may be negative: two elements
            // put before position 0 get -2097152 and -1048576.
            first = *high - kPositionStep * added;
        }
        for (qsizetype k = 0; k < added; ++k) {
            // The 0 is a placeholder that numberAgain() replaces before the write ends.
            const qint64 position = renumber ? 0 : first + step * k;
            const qsizetype index = head + replacedCount + k;
            SqliteStatement* insert = statement(kElementInsertSql, error);
            if (!insert) {
                return false;
            }
            insert->bind(1, key).bind(2, position).bind(3, texts->value(index));
            if (!run(insert)) {
                return false;
            }
            after.append(Row{.rowid = m_db.lastInsertRowId(), .position = position, .digest = digests.at(index)});
        }
    }
    for (qsizetype i = storedCount - tail; i < storedCount; ++i) {
        after.append(before.at(i));
    }
    // Comes after the tail was appended, because the numbering needs every row of the list in its
    // final order.
    if (renumber && !numberAgain(after, error)) {
        return false;
    }
    // A list already kept by elements has its preferences row, so only a key that held something
    // else, or nothing, needs this statement.
    if (!storedAsElements) {
        SqliteStatement* row = statement(kElementsRowSql, error);
        if (!row) {
            return false;
        }
        row->bind(1, key);
        if (!run(row)) {
            return false;
        }
    }
    // The key has rows again, so it no longer counts as removed in this transaction.
    m_removed.removeAll(key);
    m_written.insert(key, std::move(after));
    return true;
}

// What this transaction did is asked before the file. A key in m_removed gives false even if its
// preferences row still says "elements", since its element rows are gone. A key without a
// preferences row also gives false; nothing is returned only when the query fails.
std::optional<bool> PreferenceElements::isKeptAsElements(const QString& key, QString* error)
{
    if (m_written.contains(key) || (m_known.contains(key) && !m_removed.contains(key))) {
        return true;
    }
    if (m_removed.contains(key)) {
        return false;
    }
    SqliteStatement* kind = statement(kElementsKindSql, error);
    if (!kind) {
        return std::nullopt;
    }
    kind->bind(1, key);
    const SqliteStatus status = kind->step();
    const bool kept = status.code == SQLITE_ROW && kind->text(0) == u"elements"_s;
    kind->reset();
    if (status.code != SQLITE_ROW && status.code != SQLITE_DONE) {
        *error = status.message;
        return std::nullopt;
    }
    return kept;
}

PreferenceElements::ElementWrite PreferenceElements::replaceElement(const QString& key, const ListElementChange& change,
                                                                    QString* error)
{
    if (m_written.isEmpty() && m_removed.isEmpty()) {
        forgetIfChangedElsewhere();
    }
    const std::optional<bool> keptAsElements = isKeptAsElements(key, error);
    if (!keptAsElements) {
        return ElementWrite::failed;
    }
    if (!*keptAsElements) {
        return ElementWrite::refused;
    }
    const Rows* stored = rowsOf(key, error);
    if (!stored) {
        return ElementWrite::failed;
    }
    // The rows kept are what this connection last read or wrote, or what it read just now when
    // another connection changed the file since: either way the list must be the one the caller
    // changed, as far as its length and the element replaced tell.
    const qsizetype count = stored->size();
    // An index equal to the count means adding at the end, where there is no previous text to
    // compare. For a list of 3, index 3 appends and index 4 is refused. `change.previous` may be a
    // text or a reference, as ElementDigest::of() gives the same digest for both.
    if (change.count != count || change.index < 0 || change.index > count
        || (change.index < count && stored->at(change.index).digest != ElementDigest::of(change.previous))) {
        return ElementWrite::refused;
    }
    const JsonListElements changed{change.text};
    const std::optional<QHash<qsizetype, QByteArray>> texts = textsOf(changed, {0}, *stored, error);
    if (!texts) {
        return ElementWrite::failed;
    }
    const QByteArray text = texts->value(0);
    const ElementDigest digest = ElementDigest::of(change.text);
    // Taken out of what is kept, as in writeInPlace().
    Rows rows = m_written.contains(key) ? m_written.take(key) : m_known.take(key);
    SqliteStatement* write = nullptr;
    qint64 position = 0;
    if (change.index < count) {
        write = statement(kElementUpdateSql, error);
        if (!write) {
            return ElementWrite::failed;
        }
        write->bind(1, rows.at(change.index).rowid).bind(2, text);
    } else {
        // Adding at the end never needs a new numbering, as there is no row after it to stay
        // below.
        position = rows.isEmpty() ? 0 : rows.last().position + kPositionStep;
        write = statement(kElementInsertSql, error);
        if (!write) {
            return ElementWrite::failed;
        }
        write->bind(1, key).bind(2, position).bind(3, text);
    }
    const SqliteStatus status = write->run();
    write->reset();
    if (!status.ok()) {
        *error = status.message;
        return ElementWrite::failed;
    }
    if (change.index < count) {
        rows[change.index].digest = digest;
    } else {
        rows.append(Row{.rowid = m_db.lastInsertRowId(), .position = position, .digest = digest});
    }
    m_written.insert(key, std::move(rows));
    return ElementWrite::written;
}

// Relies on write() having checked that the list and the stored rows have the same length, since
// one index serves for both.
bool PreferenceElements::writeInPlace(const QString& key, const JsonListElements& elements,
                                      const QList<ElementDigest>& digests, QString* error)
{
    const Rows* stored = rowsOf(key, error);
    if (!stored) {
        return false;
    }
    QList<qsizetype> writtenIndexes;
    for (qsizetype i = 0; i < stored->size(); ++i) {
        if (digests.at(i) != stored->at(i).digest) {
            writtenIndexes.append(i);
        }
    }
    // Read before any row changes, as in write().
    const std::optional<QHash<qsizetype, QByteArray>> texts = textsOf(elements, writtenIndexes, *stored, error);
    if (!texts) {
        return false;
    }
    // Taken out of what is kept, so that the rows change where they are; whatever happens to the
    // transaction, what is kept of the key is then what it wrote or nothing (see rolledBack()).
    Rows rows = m_written.contains(key) ? m_written.take(key) : m_known.take(key);
    for (const qsizetype i : std::as_const(writtenIndexes)) {
        SqliteStatement* update = statement(kElementUpdateSql, error);
        if (!update) {
            return false;
        }
        update->bind(1, rows.at(i).rowid).bind(2, texts->value(i));
        const SqliteStatus status = update->run();
        update->reset();
        if (!status.ok()) {
            *error = status.message;
            return false;
        }
        // Set only once the update succeeded, so that the digest describes the text the row now
        // has.
        rows[i].digest = digests.at(i);
    }
    m_removed.removeAll(key);
    m_written.insert(key, std::move(rows));
    return true;
}

// Gives the row at index i the position i * 2^20 and skips rows that already have it. After an
// insertion between positions 0 and 1, the rows stand at 0, 0 and 1; the first stays, the others
// move to 1048576 and 2097152.
bool PreferenceElements::numberAgain(Rows& rows, QString* error)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const qint64 position = kPositionStep * i;
        if (row.position == position) {
            continue;
        }
        SqliteStatement* move = statement(kElementMoveSql, error);
        if (!move) {
            return false;
        }
        move->bind(1, row.rowid).bind(2, position);
        const SqliteStatus status = move->run();
        move->reset();
        if (!status.ok()) {
            *error = status.message;
            return false;
        }
        row.position = position;
    }
    return true;
}

// Succeeds as well when the key has no element rows. The rows in m_known stay until the
// transaction ends, and the entry in m_removed is what keeps isKeptAsElements() from believing
// them. The preferences row is left to the caller.
bool PreferenceElements::removeElements(const QString& key, QString* error)
{
    if (m_written.isEmpty() && m_removed.isEmpty()) {
        forgetIfChangedElsewhere();
    }
    SqliteStatement* remove = statement(kElementsDeleteSql, error);
    if (!remove) {
        return false;
    }
    remove->bind(1, key);
    const SqliteStatus status = remove->run();
    remove->reset();
    if (!status.ok()) {
        *error = status.message;
        return false;
    }
    m_written.remove(key);
    if (!m_removed.contains(key)) {
        m_removed.append(key);
    }
    return true;
}

// Emptying both containers also makes the next change look at data_version again before it trusts
// m_known.
void PreferenceElements::committed()
{
    for (const QString& key : std::as_const(m_removed)) {
        m_known.remove(key);
    }
    for (auto it = m_written.begin(); it != m_written.end(); ++it) {
        m_known.insert(it.key(), std::move(it.value()));
    }
    m_written.clear();
    m_removed.clear();
    // This connection's own commits leave data_version as it was.
}

// Forgets the lists the transaction wrote or removed, so that their next use reads the file. Other
// lists stay kept, since the rollback did not alter them.
void PreferenceElements::rolledBack()
{
    for (const QString& key : std::as_const(m_removed)) {
        m_known.remove(key);
    }
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        m_known.remove(it.key());
    }
    m_written.clear();
    m_removed.clear();
}

} // namespace platform
