/*
 * Flattens the visible plays into list entries, putting a header entry before each run of plays of
 * the same game. An entry holds just a flag and an index into the caller's rows, and data() reads
 * texts from those rows when the view asks. The rows and tag labels are borrowed through pointers,
 * so they must stay alive and the rows unchanged until the next setRows().
 */
#include "plays_list_model.h"

#include <app/models/film/plays_tab_texts.h>

using namespace Qt::StringLiterals;

PlaysListModel::PlaysListModel(QObject* parent) : QAbstractListModel(parent) {}

void PlaysListModel::setRows(const QList<PlayRow>* rows, const QHash<QString, QString>* tagLabels)
{
    beginResetModel();
    m_rows = rows;
    m_labels = tagLabels;
    m_entries.clear();
    if (m_rows != nullptr) {
        // Only a guess at the number of headers, one per eight rows: 80 rows reserve 91 entries.
        // More headers than that simply make the list grow.
        m_entries.reserve(m_rows->size() + m_rows->size() / 8 + 1);
        const QString* previousGame = nullptr;
        for (qsizetype i = 0; i < m_rows->size(); ++i) {
            const PlayRow& row = m_rows->at(i);
            // Only neighbours are compared. Games A, A, B give header, row 0, row 1, header, row
            // 2; an A after that B would start a new run with its own header.
            if (previousGame == nullptr || *previousGame != row.game.id) {
                m_entries.append({true, static_cast<int>(i)});
            }
            m_entries.append({false, static_cast<int>(i)});
            // Points into the caller's list, which stays untouched during the loop, so no id is
            // copied.
            previousGame = &row.game.id;
        }
    }
    endResetModel();
}

void PlaysListModel::labelsChanged()
{
    // An empty model has no last index to report, hence the check. Only the chips role is named,
    // as no other role reads the labels.
    if (!m_entries.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(m_entries.size()) - 1), {TagChipsRole});
    }
}

int PlaysListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

Qt::ItemFlags PlaysListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return Qt::NoItemFlags;
    }
    return m_entries.at(index.row()).header ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant PlaysListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || m_rows == nullptr) {
        return {};
    }
    const Entry& entry = m_entries.at(index.row());
    // For a header this is the play below it, which supplies the game for the header's text and
    // key.
    const PlayRow& row = m_rows->at(entry.visibleIndex);
    if (entry.header) {
        switch (role) {
        case Qt::DisplayRole:
            return plays_tab_texts::gameHeader(row.game);
        case KindRole:
            return u"header"_s;
        case KeyRole:
            return QString(u"plays-game-header-"_s + row.game.id);
        case VisibleIndexRole:
            return -1;
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return row.name();
    case KindRole:
        return u"row"_s;
    case KeyRole:
        return QString(u"plays-row-"_s + row.cut.id);
    case CutIdRole:
        return row.cut.id;
    case TimeRole:
        return plays_tab_texts::timeRange(row.cut);
    case SideChipRole:
        return plays_tab_texts::sideChip(row.cut);
    case DownChipRole:
        return plays_tab_texts::downChip(row.cut);
    case TagChipsRole:
        // Without labels the chips are built from an empty map.
        return plays_tab_texts::tagChips(row.cut, m_labels != nullptr ? *m_labels : QHash<QString, QString>());
    case VisibleIndexRole:
        return entry.visibleIndex;
    default:
        return {};
    }
}
