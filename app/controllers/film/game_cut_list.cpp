#include "game_cut_list.h"

#include <app/controllers/film/cut_play_links.h>
#include <app/controllers/film/game_cuts_model.h>
#include <app/models/film/cut_list.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/game_film_rules.h>
#include <app/models/film/system_film_tags.h>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

const QStringList kChipSides{u"O"_s, u"D"_s, u"ST"_s};

} // namespace

GameCutList::GameCutList(QPointer<CutPlayLinks> links, QObject* parent)
    : QObject(parent), m_links(std::move(links)), m_model(new GameCutsModel(this))
{
    if (m_links) {
        connect(m_links, &CutPlayLinks::namesChanged, this, [this] {
            // A linked cut's chip names its play: rows of linked cuts are built again.
            const bool linked = std::any_of(m_visible.cbegin(), m_visible.cend(),
                                            [](const FilmCut& cut) { return cut.playId.has_value(); });
            if (linked) {
                m_rowsReusable = false;
                updateModel();
            }
        });
    }
}

GameCutList::~GameCutList() = default;

// ---- What the rows show besides the cuts ----

void GameCutList::setEditor(bool editor)
{
    m_editor = editor;
    m_rowsReusable = false;
    updateModel();
}

void GameCutList::setTagLabels(const QHash<QString, QString>& labels)
{
    m_tagLabels = labels;
    m_rowsReusable = false;
    updateModel();
}

void GameCutList::setWatchSummaries(const QMap<QString, CutWatchSummary>& summaries)
{
    m_summaries = summaries;
    updateModel();
}

// ---- The cuts stream ----

void GameCutList::update(const ListUpdate<FilmCut>& stored)
{
    // What the value says of the visible cuts holds for the rows only while they show the visible
    // cuts of the value before.
    const bool rowsFollow = m_visibleShown;
    const qsizetype visibleBefore = m_visible.size();
    const qsizetype cutsBefore = m_cuts.size();
    // The cuts are shown with the downs of the chain (written yet or not): a changed play can change
    // the downs of the plays around it, so the run shown reaches over every place derived again.
    m_downChain.update(stored);
    ListUpdate<FilmCut> update{stored.items, 0, 0};
    if (stored.knownFrom(cutsBefore)) {
        const auto [derivedFrom, derivedTo] = m_downChain.derivedPlaces();
        update.head = std::min(stored.head, derivedFrom);
        update.tail = std::min(stored.tail, stored.items.size() - derivedTo);
    }
    const qsizetype runVisibleBefore =
        update.knownFrom(cutsBefore) ? visibleAmong(update.head, cutsBefore - update.tail) : 0;
    stored.applyTo(m_cuts);
    for (qsizetype place = update.head; place < m_cuts.size() - update.tail; ++place) {
        m_cuts[place] = m_downChain.shownCut(place);
    }
    update.items = m_cuts;
    const std::pair<qsizetype, qsizetype> visibleKept = updateVisible(update, cutsBefore, runVisibleBefore);
    const ListUpdate<FilmCut> visible =
        rowsFollow ? ListUpdate<FilmCut>{m_visible, visibleKept.first, visibleKept.second}
                   : ListUpdate<FilmCut>{m_visible, 0, 0};
    m_cutsRun = {update.head, update.runEnd()};
    m_visibleRun = {visible.head, visible.runEnd()};
    // The selection follows its cut, and goes when the cut leaves the visible list. Outside the
    // changed run it kept its place, counted from the start or from the end.
    if (m_selectedCutId) {
        qsizetype index = m_selectedIndex;
        if (index >= visibleBefore - visible.tail) {
            index += m_visible.size() - visibleBefore;
        }
        if (index < 0 || index >= m_visible.size() || m_visible.at(index).id != *m_selectedCutId) {
            index = visibleIndexOf(*m_selectedCutId);
        }
        m_selectedIndex = index;
        if (index < 0) {
            m_selectedCutId.reset();
        }
    }
    choosePending();
    updateCutRows(visible);
}

QList<FilmCut> GameCutList::liveCuts() const
{
    return ::liveCuts(m_cuts);
}

QList<FilmCut> GameCutList::deletedCuts() const
{
    return ::deletedCuts(m_cuts);
}

qsizetype GameCutList::liveCount() const
{
    // Counted, not gathered: the screen asks after every change of the cuts.
    return std::count_if(m_cuts.cbegin(), m_cuts.cend(), [](const FilmCut& cut) { return !cut.deleted; });
}

// ---- Visible cuts ----

void GameCutList::rebuildVisible()
{
    m_visible = filterCutsBySide(filterCutsByTags(::liveCuts(m_cuts), m_tagFilter), m_sideFilter);
    // A copy of its own (the filters share the cuts when they keep all of them), so that the next
    // cuts value changes both in place.
    m_visible.detach();
    m_visibleShown = false;
}

std::pair<qsizetype, qsizetype> GameCutList::updateVisible(const ListUpdate<FilmCut>& update, qsizetype cutsBefore,
                                                           qsizetype runVisibleBefore)
{
    if (!update.knownFrom(cutsBefore)) {
        rebuildVisible();
        return {0, 0};
    }
    // The visible cuts of the head and the tail are the same ones as before, at the same places
    // from the start and from the end: only the visible cuts of the run take the place of the
    // run's before. Together they are the visible cuts but the run's before, so only the shorter
    // of the head and the tail is filtered again.
    const qsizetype keptVisible = m_visible.size() - runVisibleBefore;
    const qsizetype size = m_cuts.size();
    const qsizetype keptHead =
        update.head <= update.tail ? visibleAmong(0, update.head) : keptVisible - visibleAmong(size - update.tail, size);
    const qsizetype keptTail = keptVisible - keptHead;
    if (keptHead < 0 || keptTail < 0) {
        rebuildVisible();
        return {0, 0};
    }
    QList<FilmCut> run;
    for (auto it = m_cuts.cbegin() + update.head; it != m_cuts.cend() - update.tail; ++it) {
        if (cutPassesFilters(*it, m_tagFilter, m_sideFilter)) {
            run.append(*it);
        }
    }
    replaceRun(m_visible, keptHead, keptTail, std::make_move_iterator(run.begin()), run.size());
    m_visibleShown = false;
    return {keptHead, keptTail};
}

qsizetype GameCutList::visibleAmong(qsizetype from, qsizetype to) const
{
    return std::count_if(m_cuts.cbegin() + from, m_cuts.cbegin() + to,
                         [this](const FilmCut& cut) { return cutPassesFilters(cut, m_tagFilter, m_sideFilter); });
}

qsizetype GameCutList::visibleIndexOf(const QString& cutId) const
{
    // Looked for first where the last cuts value changed the visible cuts: a cut just made or just
    // gone lies there.
    const qsizetype size = m_visible.size();
    const qsizetype from = std::clamp<qsizetype>(m_visibleRun.first, 0, size);
    const qsizetype to = std::clamp<qsizetype>(m_visibleRun.second, from, size);
    const auto isCut = [&cutId](const FilmCut& cut) { return cut.id == cutId; };
    for (const auto& [begin, end] : {std::pair{from, to}, std::pair{qsizetype(0), from}, std::pair{to, size}}) {
        const auto found = std::find_if(m_visible.cbegin() + begin, m_visible.cbegin() + end, isCut);
        if (found != m_visible.cbegin() + end) {
            return found - m_visible.cbegin();
        }
    }
    return -1;
}

std::optional<FilmCut> GameCutList::visibleCut(const QString& cutId) const
{
    const qsizetype index = visibleIndexOf(cutId);
    return index >= 0 ? std::optional<FilmCut>(m_visible.at(index)) : std::nullopt;
}

// ---- Rows ----

void GameCutList::updateModel()
{
    // The rows shown before are found by walking along them beside the visible cuts: a split, a
    // new play or a delete shifts the rest by a row or two. A row not found is built afresh.
    constexpr qsizetype kLookAhead = 4;
    const QList<GameCutRow>& before = m_model->items();
    qsizetype next = 0;
    const auto shownBefore = [&](const QString& cutId) -> const GameCutRow* {
        if (!m_rowsReusable) {
            return nullptr;
        }
        for (qsizetype at = next; at < std::min(before.size(), next + kLookAhead); ++at) {
            if (before.at(at).cut.id == cutId) {
                next = at + 1;
                return &before.at(at);
            }
        }
        return nullptr;
    };
    QList<GameCutRow> rows;
    rows.reserve(m_visible.size());
    for (qsizetype i = 0; i < m_visible.size(); ++i) {
        rows.append(rowAt(i, shownBefore(m_visible.at(i).id)));
    }
    m_rowsReusable = true;
    m_visibleShown = true;
    m_model->setItems(std::move(rows));
}

void GameCutList::updateCutRows(const ListUpdate<FilmCut>& visible)
{
    if (!m_rowsReusable) {
        updateModel();
        return;
    }
    // Only the cuts changed: the rows of unchanged cuts are kept, and only the changed run is built.
    m_visibleShown = true;
    m_model->updateCuts(
        visible, [this](qsizetype index, const GameCutRow* before) { return rowAt(index, before); },
        static_cast<int>(m_selectedIndex));
}

void GameCutList::updateSelectedRow()
{
    if (m_visibleShown) {
        m_model->selectRow(static_cast<int>(m_selectedIndex));
    } else {
        updateModel();
    }
}

GameCutRow GameCutList::rowAt(qsizetype index, const GameCutRow* before) const
{
    const FilmCut& cut = m_visible.at(index);
    const int number = static_cast<int>(index + 1);
    const auto summary = m_summaries.constFind(cut.id);
    const qsizetype viewerCount = summary != m_summaries.cend() ? summary->viewerCount() : 0;
    const bool selected = index == m_selectedIndex;
    if (before != nullptr && before->cut == cut) {
        GameCutRow row = *before;
        // Only the place may have changed: the number (which the title shows).
        row.number = number;
        row.viewerCount = viewerCount;
        row.selected = selected;
        return row;
    }
    GameCutRow row;
    row.cut = cut;
    row.number = number;
    row.subtitle = formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec);
    row.chips = chipsOf(cut);
    row.viewerCount = viewerCount;
    row.selected = selected;
    row.editor = m_editor;
    return row;
}

QList<CutRowChip> GameCutList::chipsOf(const FilmCut& cut) const
{
    QList<CutRowChip> chips = cutRowChips(cut, m_tagLabels);
    // A link to a play this playbook does not hold says only "Linked play": editors see it, as they
    // can relink or unlink it; viewers, who have nothing to do with it, see nothing.
    if (cut.playId && m_links && (m_editor || m_links->names().contains(*cut.playId))) {
        chips.append({CutRowChip::Kind::play, m_links->chipText(*cut.playId), {}, false});
    }
    return chips;
}

// ---- Filters ----

void GameCutList::toggleTag(const QString& tagId)
{
    if (!m_tagFilter.remove(tagId)) {
        m_tagFilter.insert(tagId);
    }
    rebuildVisible();
    select(-1);
}

void GameCutList::toggleSide(const QString& side)
{
    if (!m_sideFilter.remove(side)) {
        m_sideFilter.insert(side);
    }
    rebuildVisible();
    select(-1);
}

void GameCutList::clearFilters()
{
    m_tagFilter.clear();
    m_sideFilter.clear();
    rebuildVisible();
    select(-1);
}

QStringList GameCutList::sideChips() const
{
    QSet<QString> present;
    for (const FilmCut& cut : m_cuts) {
        if (!cut.deleted && cut.side) {
            present.insert(*cut.side);
        }
    }
    QStringList sides;
    for (const QString& side : kChipSides) {
        if (present.contains(side)) {
            sides.append(side);
        }
    }
    return sides;
}

QStringList GameCutList::tagChips() const
{
    return tagsUsedByCuts(::liveCuts(m_cuts));
}

QString GameCutList::clearText() const
{
    return isFiltered() ? clearFiltersText(m_visible.size(), liveCount()) : QString();
}

QString GameCutList::playAllToolTip() const
{
    return ::playAllToolTip(isFiltered());
}

// ---- Selection ----

std::optional<FilmCut> GameCutList::selectedCut() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_visible.size()) {
        return std::nullopt;
    }
    return m_visible.at(m_selectedIndex);
}

void GameCutList::select(qsizetype index)
{
    if (index < 0 || index >= m_visible.size()) {
        m_selectedIndex = -1;
        m_selectedCutId.reset();
    } else {
        m_selectedIndex = index;
        m_selectedCutId = m_visible.at(index).id;
    }
    updateSelectedRow();
}

void GameCutList::setPendingSelection(const QString& cutId)
{
    m_pendingSelection = cutId;
    if (choosePending()) {
        updateSelectedRow();
    }
}

bool GameCutList::choosePending()
{
    if (!m_pendingSelection) {
        return false;
    }
    const qsizetype index = visibleIndexOf(*m_pendingSelection);
    if (index < 0) {
        return false;
    }
    m_pendingSelection.reset();
    m_selectedIndex = index;
    m_selectedCutId = m_visible.at(index).id;
    return true;
}

QString GameCutList::selectionTitle() const
{
    const std::optional<FilmCut> cut = selectedCut();
    return cut ? cut->displayName(selectedNumber()) : QString();
}

QString GameCutList::downChipText() const
{
    const std::optional<FilmCut> cut = selectedCut();
    if (!cut) {
        return u"Side & down"_s;
    }
    QString text = cut->side && kChipSides.contains(*cut->side) ? *cut->side : u"—"_s;
    if (const std::optional<int> down = downFromTags(cut->tags)) {
        text += u" · "_s + systemTagLabel(downTagId(*down)).value_or(QString());
    }
    return text;
}

GameCutList::SideAndDownSheet GameCutList::sideAndDownSheet(const FilmCut& cut, int number)
{
    static const QStringList sides{u"O"_s, u"D"_s, u"ST"_s};
    SideAndDownSheet sheet;
    sheet.title = u"Side & down · "_s + cut.displayName(number);
    sheet.side = cut.side && sides.contains(*cut.side) ? cut.side : std::nullopt;
    sheet.pinned = cut.downPinned;
    if (cut.downPinned) {
        sheet.autoSubtitle = u"Unpin — follow the chain again"_s;
    } else {
        sheet.autoSubtitle = u"Following the chain"_s;
        if (const std::optional<int> down = downFromTags(cut.tags)) {
            sheet.autoSubtitle += u" · "_s + systemTagLabel(downTagId(*down)).value_or(QString());
        }
    }
    return sheet;
}

QString GameCutList::showDeletedText() const
{
    const qsizetype count = deletedCount();
    return count > 0 ? u"Show deleted (%1)"_s.arg(count) : u"Show deleted"_s;
}
