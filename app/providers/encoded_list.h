#pragma once

#include <app/models/json_writer.h>

#include <platform/preferences/preferences_store.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace encoded_list_detail {
// A number no list change has had before (in any list, on any thread).
inline quint64 nextStamp()
{
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace encoded_list_detail

// A list of playbook items (anything with `id` and `writeJson`) that remembers the JSON text of
// each item (UTF-8) until that item changes, so that writing the whole list again after one change
// encodes only the changed item. The texts are what the preferences store holds of each element,
// or the store's references to them (platform::ElementDigest, a few dozen bytes for a text of
// kilobytes): a list loaded with the texts or references it was read with, and written back with
// the unchanged ones, costs the store only its changed elements. Every change goes through this class: read access is
// const, and mutableAt() forgets the item's text before handing it out.
//
// Every change gives the list a new stamp, and a copy keeps the stamp of what it copied: two lists
// with one stamp hold the same items. A copy shares its items with the original until either
// changes; a change of a shared list first copies every item, which for a long list of plays is
// far dearer than the change itself (see isUnshared()).
template <typename T>
class EncodedList {
public:
    const QList<T>& items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const T& at(qsizetype index) const { return m_items.at(index); }

    // Position of the first item with this identifier, or -1: through the index of identifiers
    // when the list has one (see idIndex()), else by looking at every item.
    qsizetype indexOfId(const QString& id) const
    {
        if (m_idsKnown) {
            return m_ids.value(id, -1);
        }
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id == id) {
                return i;
            }
        }
        return -1;
    }

    // The position of the first item with each identifier, made now when the list has none. The
    // list keeps it while items change in place of items with the same identifier or are added at
    // the end; any other change drops it. Made on a copy of the list (a long list takes a while),
    // it is handed to the original with adoptIdIndex().
    using IdIndex = QHash<QString, qsizetype>;
    IdIndex idIndex() const
    {
        if (!m_idsKnown) {
            IdIndex ids;
            ids.reserve(m_items.size());
            for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
                ids.insert(m_items.at(i).id, i);
            }
            m_ids = std::move(ids);
            m_idsKnown = true;
        }
        return m_ids;
    }
    // Takes the index of identifiers made by a copy of this list with the same stamp.
    void adoptIdIndex(IdIndex ids)
    {
        m_ids = std::move(ids);
        m_idsKnown = true;
    }

    quint64 stamp() const { return m_stamp; }
    // True when no other list shares this one's items or texts, so that a change in place touches
    // only what it changes.
    bool isUnshared() const
    {
        return (m_items.isEmpty() || m_items.isDetached()) && (m_encoded.isEmpty() || m_encoded.isDetached());
    }
    // True when the text of every item is remembered (elements() then encodes nothing).
    bool knowsEveryText() const
    {
        return std::none_of(m_encoded.cbegin(), m_encoded.cend(), [](const QByteArray& text) { return text.isEmpty(); });
    }

    // The item for changing in place; its remembered text is dropped.
    T& mutableAt(qsizetype index)
    {
        _changed();
        _forgetIds();
        m_encoded[index].clear();
        return m_items[index];
    }

    void append(T item)
    {
        _changed();
        _indexAppended(item);
        m_items.append(std::move(item));
        m_encoded.append(QByteArray());
    }

    void replace(qsizetype index, T item)
    {
        _changed();
        _indexReplaced(index, item);
        m_items[index] = std::move(item);
        m_encoded[index].clear();
    }

    // Puts `item`, whose JSON text is `text` (see encodeItem()), in place of the item at `index`,
    // or at the end when `index` is size().
    void place(qsizetype index, T item, QByteArray text)
    {
        _changed();
        if (index == m_items.size()) {
            _indexAppended(item);
            m_items.append(std::move(item));
            m_encoded.append(std::move(text));
        } else {
            _indexReplaced(index, item);
            m_items[index] = std::move(item);
            m_encoded[index] = std::move(text);
        }
    }

    void removeAt(qsizetype index)
    {
        _changed();
        _forgetIds();
        m_items.removeAt(index);
        m_encoded.removeAt(index);
    }

    // Removes every item the predicate holds for; answers how many.
    template <typename Predicate>
    qsizetype removeIf(Predicate predicate)
    {
        qsizetype removed = 0;
        for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
            if (predicate(m_items.at(i))) {
                removeAt(i);
                ++removed;
            }
        }
        return removed;
    }

    void assign(QList<T> items)
    {
        _changed();
        _forgetIds();
        m_previous.reset();
        m_items = std::move(items);
        m_encoded = QList<QByteArray>(m_items.size());
    }

    // The items with the JSON text each was read from (one text per item, in the same order).
    void assign(QList<T> items, QList<QByteArray> texts)
    {
        if (texts.size() != items.size()) {
            assign(std::move(items));
            return;
        }
        _changed();
        _forgetIds();
        m_previous.reset();
        m_items = std::move(items);
        m_encoded = std::move(texts);
    }

    void clear() { assign({}); }

    // The items of a list made anew from `previous` (a merge that left most items as they were;
    // `previous` may be this list itself): an item equal to the item with its identifier in
    // `previous` takes the text `previous` remembers of it once the list is next encoded, so that
    // the stored text of an unchanged item keeps its bytes and is not encoded again.
    void assignKeepingTexts(QList<T> items, const EncodedList& previous)
    {
        std::shared_ptr<EncodedList> kept;
        if (!previous.isEmpty()) {
            kept = std::make_shared<EncodedList>(previous);
            kept->m_previous.reset();
        }
        assign(std::move(items));
        m_previous = std::move(kept);
    }

    // Takes the texts `other` remembers when it holds these very items (a copy of this list that
    // encoded them, with no change made to either since).
    void adoptTextsOf(const EncodedList& other)
    {
        if (m_items.isSharedWith(other.m_items) && m_encoded.size() == other.m_encoded.size()) {
            _changed();
            m_encoded = other.m_encoded;
            if (knowsEveryText()) {
                m_previous.reset();
            }
        }
    }

    // The JSON text of each item, in order: the remembered ones, and the others encoded now.
    // `refusal`, when given, gets why an item's text cannot be kept (see encodeItem()), or stays
    // empty; such a text is in the answer but not remembered, so every later call says so again.
    QList<QByteArray> elements(QString* refusal = nullptr) const
    {
        // Positions of the previous items by identifier, made only when an item is not where it was.
        std::optional<IdIndex> previousIds;
        QList<std::pair<qsizetype, QByteArray>> refused;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_encoded.at(i).isEmpty()) {
                m_encoded[i] = _previousTextOf(i, previousIds);
            }
            if (m_encoded.at(i).isEmpty()) {
                QString itemRefusal;
                QByteArray text = encodeItem(m_items.at(i), &itemRefusal);
                if (itemRefusal.isEmpty()) {
                    m_encoded[i] = std::move(text);
                } else {
                    if (refusal != nullptr && refusal->isEmpty()) {
                        *refusal = itemRefusal;
                    }
                    refused.append({i, std::move(text)});
                }
            }
        }
        m_previous.reset();
        if (refused.isEmpty()) {
            return m_encoded;
        }
        QList<QByteArray> texts = m_encoded;
        for (auto& [index, text] : refused) {
            texts[index] = std::move(text);
        }
        return texts;
    }

    // The remembered JSON text of the item at `index`; empty when it is not known.
    const QByteArray& textAt(qsizetype index) const { return m_encoded.at(index); }

    // elements() with `text` in place of the text at `index`, or after the others when `index` is
    // size(): what the list holds after place() of an item with that text.
    QList<QByteArray> elementsWith(qsizetype index, const QByteArray& text, QString* refusal = nullptr) const
    {
        QList<QByteArray> texts = elements(refusal);
        if (index == texts.size()) {
            texts.append(text);
        } else {
            texts[index] = text;
        }
        return texts;
    }

    // The JSON text of one item as the list remembers it. `refusal`, when given, gets
    // JsonWriter::refusal(): a text of the item that cannot be kept, which the store refuses.
    static QByteArray encodeItem(const T& item, QString* refusal = nullptr)
    {
        JsonWriter writer;
        item.writeJson(writer);
        if (refusal != nullptr) {
            *refusal = writer.refusal();
        }
        return writer.take();
    }

    // The JSON text of the whole list: "[", the items' texts separated by ",", "]".
    QString encode(QString* refusal = nullptr) const
    {
        return QString::fromUtf8(platform::jsonListText(elements(refusal)));
    }

private:
    void _changed() { m_stamp = encoded_list_detail::nextStamp(); }
    // The text the previous list (see assignKeepingTexts()) remembers of the item with the
    // identifier of the item at `index` when the two are equal; empty otherwise.
    QByteArray _previousTextOf(qsizetype index, std::optional<IdIndex>& previousIds) const
    {
        const T& item = m_items.at(index);
        Q_UNUSED(previousIds);
        if constexpr (requires { item.id; }) {
            if (!m_previous) {
                return {};
            }
            const EncodedList& previous = *m_previous;
            qsizetype at = index < previous.size() && previous.at(index).id == item.id ? index : -1;
            if (at < 0) {
                if (!previousIds) {
                    previousIds.emplace();
                    for (qsizetype k = previous.size() - 1; k >= 0; --k) {
                        previousIds->insert(previous.at(k).id, k);
                    }
                }
                at = previousIds->value(item.id, -1);
            }
            if (at >= 0 && previous.at(at) == item) {
                return previous.textAt(at);
            }
        }
        return {};
    }
    void _forgetIds()
    {
        m_ids = IdIndex();
        m_idsKnown = false;
    }
    // Keeps the index of identifiers for an item about to be added at the end (items without
    // identifiers have none).
    void _indexAppended(const T& item)
    {
        if constexpr (requires { item.id; }) {
            if (m_idsKnown && !m_ids.contains(item.id)) {
                m_ids.insert(item.id, m_items.size());
            }
        }
    }
    // Keeps it for an item about to take the place of the one at `index`.
    void _indexReplaced(qsizetype index, const T& item)
    {
        if constexpr (requires { item.id; }) {
            if (m_idsKnown && m_items.at(index).id != item.id) {
                _forgetIds();
            }
        }
    }

    QList<T> m_items;
    mutable QList<QByteArray> m_encoded;
    quint64 m_stamp = 0;
    mutable IdIndex m_ids;
    mutable bool m_idsKnown = false;
    // The list this one was made from anew, whose texts its equal items take (see
    // assignKeepingTexts()); dropped once the texts are known.
    mutable std::shared_ptr<const EncodedList> m_previous;
};
