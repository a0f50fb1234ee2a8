#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/game_film_rules.h>
#include <app/models/film/list_update.h>

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

// One row of the game film's play list: the visible cut at its place (number n reads "Play n" when
// unnamed), its time range, chips and viewer count, and whether it is the selected one.
struct GameCutRow {
    FilmCut cut;
    int number = 0;
    QString subtitle;
    QList<CutRowChip> chips;
    qsizetype viewerCount = 0;
    bool selected = false;
    bool editor = false;

    // The cut's name, or "Play n": made when shown, since a split or a delete renumbers every row
    // after it.
    QString title() const { return cut.displayName(number); }
};
// Every member is relocatable (Qt's shared values, optionals of them, plain numbers), so that a row
// inserted in the middle of the list moves the rows after it as memory, not one by one.
Q_DECLARE_TYPEINFO(GameCutRow, Q_RELOCATABLE_TYPE);

// The visible cuts of the game film screen, keyed by cut id: a selection or a viewer count change
// repaints only the rows it touches.
class GameCutsModel : public KeyedListModel<GameCutRow> {
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
        SelectedRole,
        ViewerCountRole,
        ChipsRole,
        EditorRole,
    };

    explicit GameCutsModel(QObject* parent = nullptr);

    // Builds the row of the visible cut at `index`, from the row that showed the same cut before
    // (null when there was none).
    using RowBuilder = std::function<GameCutRow(qsizetype index, const GameCutRow* before)>;

    // Brings the rows up to date with `visible`, the visible cuts in order, when nothing but the
    // cuts changed since the rows were built (not the labels, viewer counts or editing role). The
    // rows whose cut is unchanged before and after the changed run are kept, those after it
    // numbered again; only the rows of the changed run are built, by `build`; `selected` is the
    // row to mark selected (none for -1). Reports the changes as setItems would.
    void updateCuts(const QList<FilmCut>& visible, const RowBuilder& build, int selected);
    // The same, `visible.items` being the visible cuts, when its head and tail are known to hold
    // the cuts of the rows at the same places from the start and from the end (the rows were built
    // from the value before it): those rows are kept without comparing their cuts again.
    void updateCuts(const ListUpdate<FilmCut>& visible, const RowBuilder& build, int selected);

    // Marks `row` as the selected one (none for -1) and repaints only the rows whose mark changes.
    void selectRow(int row);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
Q_DECLARE_METATYPE(QList<CutRowChip>)
