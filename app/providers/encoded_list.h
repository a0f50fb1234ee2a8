#pragma once

#include <app/models/json_writer.h>

#include <platform/preferences/preferences_store.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A list of playbook items (anything with `id` and `writeJson`) that remembers the JSON text of
// each item (UTF-8) until that item changes, so that writing the whole list again after one change
// encodes only the changed item. The texts are what the preferences store keeps of each element:
// a list loaded with the texts it was read from, and written back with the unchanged ones, costs
// the store only its changed elements. Every change goes through this class: read access is
// const, and mutableAt() forgets the item's text before handing it out.
template <typename T>
class EncodedList {
public:
    const QList<T>& items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const T& at(qsizetype index) const { return m_items.at(index); }

    // Position of the first item with this identifier, or -1.
    qsizetype indexOfId(const QString& id) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id == id) {
                return i;
            }
        }
        return -1;
    }

    // The item for changing in place; its remembered text is dropped.
    T& mutableAt(qsizetype index)
    {
        m_encoded[index].clear();
        return m_items[index];
    }

    void append(T item)
    {
        m_items.append(std::move(item));
        m_encoded.append(QByteArray());
    }

    void replace(qsizetype index, T item)
    {
        m_items[index] = std::move(item);
        m_encoded[index].clear();
    }

    void removeAt(qsizetype index)
    {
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
        m_items = std::move(items);
        m_encoded = std::move(texts);
    }

    void clear() { assign({}); }

    // Takes the texts `other` remembers when it holds these very items (a copy of this list that
    // encoded them, with no change made to either since).
    void adoptTextsOf(const EncodedList& other)
    {
        if (m_items.isSharedWith(other.m_items) && m_encoded.size() == other.m_encoded.size()) {
            m_encoded = other.m_encoded;
        }
    }

    // The JSON text of each item, in order: the remembered ones, and the others encoded now.
    QList<QByteArray> elements() const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_encoded.at(i).isEmpty()) {
                JsonWriter writer;
                m_items.at(i).writeJson(writer);
                m_encoded[i] = writer.take();
            }
        }
        return m_encoded;
    }

    // The JSON text of the whole list: "[", the items' texts separated by ",", "]".
    QString encode() const { return QString::fromUtf8(platform::jsonListText(elements())); }

private:
    QList<T> m_items;
    mutable QList<QByteArray> m_encoded;
};
