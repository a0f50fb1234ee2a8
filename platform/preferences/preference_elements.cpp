#include "preference_elements.h"

#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_statement_cache.h>

#include <algorithm>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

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
const QString kElementsRowSql = u"INSERT INTO preferences (key, kind, value) VALUES (?1, 'elements', NULL)"
                                " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"_s;

// The same text: handed back as it was given (the same data), or equal byte for byte.
bool sameText(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

} // namespace

SqliteStatement* PreferenceElements::statement(const QString& sql, QString* error)
{
    SqliteStatus status;
    SqliteStatement* prepared = m_statements.statement(sql, &status);
    if (!prepared) {
        *error = status.message;
    }
    return prepared;
}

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
    if (!now || now != m_dataVersion) {
        m_known.clear();
    }
    m_dataVersion = now;
}

const PreferenceElements::Rows* PreferenceElements::rowsOf(const QString& key, QString* error)
{
    if (auto written = m_written.constFind(key); written != m_written.cend()) {
        return &written.value();
    }
    if (auto known = m_known.constFind(key); known != m_known.cend()) {
        return &known.value();
    }
    SqliteStatement* select = statement(kElementsReadSql, error);
    if (!select) {
        return nullptr;
    }
    select->bind(1, key);
    Rows rows;
    SqliteStatus status;
    while ((status = select->step()).code == SQLITE_ROW) {
        rows.append(Row{.rowid = select->int64(0), .position = select->int64(1), .text = select->blob(2)});
    }
    select->reset();
    if (status.code != SQLITE_DONE) {
        *error = status.message;
        return nullptr;
    }
    return &m_known.insert(key, std::move(rows)).value();
}

std::optional<JsonListElements> PreferenceElements::read(const QString& key, QString* error)
{
    forgetIfChangedElsewhere();
    const Rows* rows = rowsOf(key, error);
    if (!rows) {
        return std::nullopt;
    }
    JsonListElements elements;
    elements.reserve(rows->size());
    for (const Row& row : *rows) {
        elements.append(row.text);
    }
    return elements;
}

std::optional<JsonListElements> PreferenceElements::readHead(const QString& key, qsizetype count, QString* error)
{
    forgetIfChangedElsewhere();
    JsonListElements elements;
    const Rows* kept = nullptr;
    if (auto known = m_known.constFind(key); known != m_known.cend()) {
        kept = &known.value();
    }
    if (kept) {
        const qsizetype taken = std::min(count, kept->size());
        elements.reserve(taken);
        for (qsizetype i = 0; i < taken; ++i) {
            elements.append(kept->at(i).text);
        }
        return elements;
    }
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
    Rows before;
    if (storedAsElements) {
        const Rows* stored = rowsOf(key, error);
        if (!stored) {
            return false;
        }
        if (stored->size() == elements.size()) {
            return writeInPlace(key, elements, error);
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
    qsizetype head = 0;
    while (head < count && head < storedCount && sameText(elements.at(head), before.at(head).text)) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < count - head && tail < storedCount - head
           && sameText(elements.at(count - 1 - tail), before.at(storedCount - 1 - tail).text)) {
        ++tail;
    }
    Rows after;
    after.reserve(count);
    for (qsizetype i = 0; i < head; ++i) {
        after.append(Row{.rowid = before.at(i).rowid, .position = before.at(i).position, .text = elements.at(i)});
    }
    const qsizetype changedCount = count - head - tail;
    const qsizetype replacedCount = storedCount - head - tail;
    for (qsizetype k = 0; k < std::min(changedCount, replacedCount); ++k) {
        const Row& old = before.at(head + k);
        const QByteArray& text = elements.at(head + k);
        if (!sameText(text, old.text)) {
            SqliteStatement* update = statement(kElementUpdateSql, error);
            if (!update) {
                return false;
            }
            update->bind(1, old.rowid).bind(2, text);
            if (!run(update)) {
                return false;
            }
        }
        after.append(Row{.rowid = old.rowid, .position = old.position, .text = text});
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
        const std::optional<qint64> low = after.isEmpty() ? std::nullopt : std::optional(after.last().position);
        const std::optional<qint64> high =
            tail > 0 ? std::optional(before.at(storedCount - tail).position) : std::nullopt;
        qint64 first = 0;
        qint64 step = kPositionStep;
        if (low && high) {
            step = (*high - *low) / (added + 1);
            renumber = step < 1;
            first = *low + step;
        } else if (low) {
            first = *low + kPositionStep;
        } else if (high) {
            first = *high - kPositionStep * added;
        }
        for (qsizetype k = 0; k < added; ++k) {
            const qint64 position = renumber ? 0 : first + step * k;
            const QByteArray& text = elements.at(head + replacedCount + k);
            SqliteStatement* insert = statement(kElementInsertSql, error);
            if (!insert) {
                return false;
            }
            insert->bind(1, key).bind(2, position).bind(3, text);
            if (!run(insert)) {
                return false;
            }
            after.append(Row{.rowid = m_db.lastInsertRowId(), .position = position, .text = text});
        }
    }
    for (qsizetype i = storedCount - tail; i < storedCount; ++i) {
        const qsizetype index = count - (storedCount - i);
        after.append(Row{.rowid = before.at(i).rowid, .position = before.at(i).position, .text = elements.at(index)});
    }
    if (renumber && !numberAgain(after, error)) {
        return false;
    }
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
    m_removed.removeAll(key);
    m_written.insert(key, std::move(after));
    return true;
}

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
    if (change.count != count || change.index < 0 || change.index > count
        || (change.index < count && !sameText(stored->at(change.index).text, change.previous))) {
        return ElementWrite::refused;
    }
    // Taken out of what is kept, as in writeInPlace().
    Rows rows = m_written.contains(key) ? m_written.take(key) : m_known.take(key);
    SqliteStatement* write = nullptr;
    qint64 position = 0;
    if (change.index < count) {
        write = statement(kElementUpdateSql, error);
        if (!write) {
            return ElementWrite::failed;
        }
        write->bind(1, rows.at(change.index).rowid).bind(2, change.text);
    } else {
        position = rows.isEmpty() ? 0 : rows.last().position + kPositionStep;
        write = statement(kElementInsertSql, error);
        if (!write) {
            return ElementWrite::failed;
        }
        write->bind(1, key).bind(2, position).bind(3, change.text);
    }
    const SqliteStatus status = write->run();
    write->reset();
    if (!status.ok()) {
        *error = status.message;
        return ElementWrite::failed;
    }
    if (change.index < count) {
        rows[change.index].text = change.text;
    } else {
        rows.append(Row{.rowid = m_db.lastInsertRowId(), .position = position, .text = change.text});
    }
    m_written.insert(key, std::move(rows));
    return ElementWrite::written;
}

bool PreferenceElements::writeInPlace(const QString& key, const JsonListElements& elements, QString* error)
{
    // Taken out of what is kept, so that the rows change where they are; whatever happens to the
    // transaction, what is kept of the key is then what it wrote or nothing (see rolledBack()).
    Rows rows = m_written.contains(key) ? m_written.take(key) : m_known.take(key);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QByteArray& text = elements.at(i);
        if (sameText(text, rows.at(i).text)) {
            continue;
        }
        SqliteStatement* update = statement(kElementUpdateSql, error);
        if (!update) {
            return false;
        }
        update->bind(1, rows.at(i).rowid).bind(2, text);
        const SqliteStatus status = update->run();
        update->reset();
        if (!status.ok()) {
            *error = status.message;
            return false;
        }
        rows[i].text = text;
    }
    m_removed.removeAll(key);
    m_written.insert(key, std::move(rows));
    return true;
}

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
