#pragma once

#include <app/models/film/cut_watch_summary.h>
#include <app/models/film/down_chain.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/list_update.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class CutPlayLinks;
class GameCutsModel;
struct CutRowChip;
struct GameCutRow;

// The game film's play list without its widgets: every cut of the game as the cuts stream delivered
// it (deleted ones too), shown with the downs of the chain; the visible cuts (live cuts that pass
// the tag and side filters); the filter chips; the selection; and the rows a view shows
// (GameCutsModel, owned here).
//
// A cuts value is taken value by value (update()): when the stream says which run of cuts changed,
// only that run is derived and filtered again and only its rows are built; the rows of unchanged
// cuts are kept and renumbered. What is shown never differs from a list opened afresh on the value.
//
// The selection is the selected cut: when the cuts change, the selected row follows its cut and is
// cleared when the cut leaves the visible list. A pending cut (one about to arrive, such as the
// left piece of a split) is selected once it is visible. A filter change clears the selection.
//
// Nothing here waits or writes: playback and editing belong to the screen's controller.
class GameCutList : public QObject {
    Q_OBJECT
public:
    // `links` names the plays linked cuts show (none: linked cuts show no play chip).
    explicit GameCutList(QPointer<CutPlayLinks> links = {}, QObject* parent = nullptr);
    ~GameCutList() override;

    // ---- What the rows show besides the cuts ----
    // Editors see every link's chip and the row menu.
    void setEditor(bool editor);
    bool isEditor() const { return m_editor; }
    void setTagLabels(const QHash<QString, QString>& labels);
    const QHash<QString, QString>& tagLabels() const { return m_tagLabels; }
    void setWatchSummaries(const QMap<QString, CutWatchSummary>& summaries);

    // ---- The cuts stream ----
    // Takes a value of the game's cuts with the run that changed since the value before.
    void update(const ListUpdate<FilmCut>& stored);
    // Every cut of the game (deleted ones too), with the downs of the chain.
    const QList<FilmCut>& cuts() const { return m_cuts; }
    QList<FilmCut> liveCuts() const;
    QList<FilmCut> deletedCuts() const;
    qsizetype liveCount() const;
    qsizetype deletedCount() const { return m_cuts.size() - liveCount(); }
    // The places in cuts() that the last value changed, from and to.
    std::pair<qsizetype, qsizetype> changedRun() const { return m_cutsRun; }
    // The down tag writes that put the stored cuts in step with the chain.
    QList<CutTagsWrite> downWrites() const { return m_downChain.writes(); }

    // ---- Visible cuts and rows ----
    const QList<FilmCut>& visibleCuts() const { return m_visible; }
    GameCutsModel* model() const { return m_model; }
    // The place of the visible cut `cutId`, or -1.
    qsizetype visibleIndexOf(const QString& cutId) const;
    std::optional<FilmCut> visibleCut(const QString& cutId) const;

    // ---- Filters ----
    const QSet<QString>& tagFilter() const { return m_tagFilter; }
    const QSet<QString>& sideFilter() const { return m_sideFilter; }
    bool isFiltered() const { return !m_tagFilter.isEmpty() || !m_sideFilter.isEmpty(); }
    // Each adds the value to its filter or removes it, and clears the selection.
    void toggleTag(const QString& tagId);
    void toggleSide(const QString& side);
    // Empties both filters and clears the selection.
    void clearFilters();
    // Side chips ("O", "D", "ST" that some live cut has, in that order) and tag chips (the live
    // cuts' tags in first-use order, derived downs included).
    QStringList sideChips() const;
    QStringList tagChips() const;
    // "Clear · n/m" (visible / live) while a filter holds something, else empty.
    QString clearText() const;
    // "Play all cuts", or "Play filtered cuts" while a filter holds something.
    QString playAllToolTip() const;

    // ---- Selection ----
    qsizetype selectedIndex() const { return m_selectedIndex; }
    std::optional<FilmCut> selectedCut() const;
    // The selected cut's number in the visible list (from 1); 0 without a selection.
    int selectedNumber() const { return m_selectedIndex >= 0 ? static_cast<int>(m_selectedIndex + 1) : 0; }
    // Selects the visible cut at `index`; an index outside the visible cuts clears the selection.
    void select(qsizetype index);
    // Selects `cutId` now if it is visible, else as soon as a cuts value shows it.
    void setPendingSelection(const QString& cutId);
    // The selected play's display name; empty without a selection.
    QString selectionTitle() const;
    // The side-and-down chip: "Side & down" without a selection, else the selected cut's side code
    // ("—" for none) and " · " with the down when its tags give one.
    QString downChipText() const;

    // What the side-and-down sheet shows of a cut, read when it opens.
    struct SideAndDownSheet {
        QString title;
        std::optional<QString> side;
        std::optional<int> pinned;
        // The "Auto" row's subtitle; highlighted while nothing is pinned.
        QString autoSubtitle;
    };
    // The sheet of the cut numbered `number`: its title, side ("O", "D" or "ST"; none else), the
    // pinned down, and "Unpin — follow the chain again" while pinned, else "Following the chain"
    // with " · " and the down its tags give.
    static SideAndDownSheet sideAndDownSheet(const FilmCut& cut, int number);
    // "Show deleted", with " (n)" while n cuts are deleted.
    QString showDeletedText() const;

private:
    void rebuildVisible();
    // Brings the visible cuts up to a cuts value (`cutsBefore` cuts before it) in place, only the
    // value's changed run filtered again, and answers how many visible cuts at the start and at the
    // end it kept; the value's change not known, they are filtered whole and none count as kept.
    // `runVisibleBefore` is how many cuts of the run the value replaced passed the filters.
    std::pair<qsizetype, qsizetype> updateVisible(const ListUpdate<FilmCut>& update, qsizetype cutsBefore,
                                                  qsizetype runVisibleBefore);
    // How many of the cuts from `from` to `to` pass the filters.
    qsizetype visibleAmong(qsizetype from, qsizetype to) const;
    // Builds the rows of the visible cuts, keeping the row of each cut that did not change.
    void updateModel();
    // The same after the cuts changed and nothing else the rows show: only the rows of the cuts
    // that changed are built, and the rows after them are renumbered. `visible` says which visible
    // cuts are known to be those of the rows shown until now.
    void updateCutRows(const ListUpdate<FilmCut>& visible);
    // Moves the selected mark to the selected row; the rows are built again first when the visible
    // cuts changed since they were.
    void updateSelectedRow();
    // The row of the visible cut at `index`: `before` (the row shown for the cut until now, if
    // any) renumbered while the cut is unchanged, else a new one.
    GameCutRow rowAt(qsizetype index, const GameCutRow* before) const;
    // The row chips of a cut: its film chips, then its linked play.
    QList<CutRowChip> chipsOf(const FilmCut& cut) const;
    // Selects the pending cut when it is visible, without touching the rows; true when it did.
    bool choosePending();

    QPointer<CutPlayLinks> m_links;
    GameCutsModel* m_model = nullptr;
    bool m_editor = false;
    QHash<QString, QString> m_tagLabels;
    QMap<QString, CutWatchSummary> m_summaries;
    // Whether the rows the model holds may be kept for cuts that did not change: not once the
    // tag labels or the role changed.
    bool m_rowsReusable = false;
    // Whether the model's rows are those of the visible cuts as they are now (the selection may
    // then change on its own).
    bool m_visibleShown = false;

    QList<FilmCut> m_cuts;
    QList<FilmCut> m_visible;
    // The places in m_cuts and in m_visible that the last cuts value changed, from and to (where
    // a cut just made or just gone is looked for first).
    std::pair<qsizetype, qsizetype> m_cutsRun;
    std::pair<qsizetype, qsizetype> m_visibleRun;
    // The derived downs of m_cuts, derived again only where each value changed them.
    DownChain m_downChain;
    QSet<QString> m_tagFilter;
    QSet<QString> m_sideFilter;
    qsizetype m_selectedIndex = -1;
    std::optional<QString> m_selectedCutId;
    std::optional<QString> m_pendingSelection;
};
