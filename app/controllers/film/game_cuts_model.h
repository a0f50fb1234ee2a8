#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/game_film_rules.h>

#include <QHash>
#include <QObject>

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

    // Marks `row` as the selected one (none for -1) and repaints only the rows whose mark changes.
    void selectRow(int row);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};
Q_DECLARE_METATYPE(QList<CutRowChip>)
