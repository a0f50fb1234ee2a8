#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_tag.h>
#include <app/models/film/game.h>
#include <app/models/film/play_row.h>
#include <app/models/film/plays_filter.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FilmCutsService;
class FilmGamesService;
class PlaysGamePickerModel;
class PlaysListModel;

// The plays browser without its widgets: every live play of a team's games (of one mode, or of
// all), grouped by game and numbered within it before any filtering, narrowed by game, side, down
// and tags, opened in the plays player and added to tapes.
//
// It follows the team's cuts, games and film tags while started. The derived lists (all rows,
// visible rows, tag chips) are computed again only when the cuts, the games or the filter change;
// new tag labels only repaint. A failed cuts or games stream shows its text for good; a failed
// tags stream is ignored.
//
// Adding: through `onAdd` when given (a tape editor's section), else through the add-to-tape sheet,
// after which "Added n plays to the tape" is shown when a tape received them.
class PlaysTabController : public ScreenController {
    Q_OBJECT
public:
    using OnAdd = std::function<QCoro::Task<void>(QStringList cutIds)>;
    // Opens the add-to-tape sheet; the tape that received the cuts, none when dismissed.
    using AddToTapeSheet = std::function<QCoro::Task<std::optional<QString>>(QStringList cutIds)>;

    struct Dependencies {
        QString teamId;
        // Read only as start() follows their streams, which need nothing of them afterwards.
        FilmCutsService* cuts = nullptr;
        FilmGamesService* games = nullptr;
        // Only games of this mode; none: every mode.
        std::optional<QString> mode;
        bool canEdit = false;
        // Each holds the services it calls (an adding runs on a copy of its own until it ends), so
        // that closing the screen never frees a service under a call waiting in it.
        OnAdd onAdd;
        AddToTapeSheet addToTapeSheet;
        std::function<bool()> isShown;
    };

    // What the tab shows, in order of precedence.
    enum class View { error, loading, noPlays, noMatches, list };

    explicit PlaysTabController(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaysTabController() override;

    // Follows the three streams; once.
    void start();

    // ---- What the streams deliver (public so that benchmarks can hand in lists) ----
    void applyCuts(QList<FilmCut> cuts);
    void applyGames(QList<Game> games);
    void applyTags(const QList<FilmTag>& tags);
    void applyCutsError();
    void applyGamesError();

    // ---- State ----
    View view() const;
    const QString& errorText() const { return m_errorText; }
    bool canEdit() const { return m_dependencies.canEdit; }
    const PlaysFilter& filter() const { return m_filter; }
    const QList<Game>& games() const { return m_games; }
    const QList<PlayRow>& allRows() const { return m_allRows; }
    const QList<PlayRow>& visibleRows() const { return m_visibleRows; }
    const QStringList& tagChipIds() const { return m_tagChips; }
    QString tagLabel(const QString& tagId) const;
    QString summary() const;
    QString addAllLabel() const;
    QString addOneLabel() const;
    bool showsTagMatch() const { return m_filter.tags.size() > 1; }
    bool showsClear() const { return !m_filter.isEmpty(); }
    PlaysListModel* model() const { return m_model; }
    // The game picker's entries ("All games", then the games); its current row is
    // gamePicker()->rowOf(filter().gameId).
    PlaysGamePickerModel* gamePicker() const { return m_gamePicker; }
    // How many times the derived lists were computed.
    int recomputeCount() const { return m_recomputes; }

    // ---- What the user does ----
    void toggleSide(const QString& side);
    void toggleDown(int down);
    void toggleTag(const QString& tagId);
    void setTagMatch(TagMatch match);
    // None: "All games".
    void chooseGame(const std::optional<QString>& gameId);
    void clear();
    void playAll();
    void openRow(int visibleIndex);
    QCoro::Task<void> addAll();
    QCoro::Task<void> addOne(QString cutId);
    QCoro::Task<void> add(QStringList cutIds);

signals:
    // The view's texts and pages changed (lists, filter, error).
    void stateChanged();
    void tagLabelsChanged();
    // Opens the plays player on `rows` at `start`.
    void playerRequested(const QList<PlayRow>& rows, int start);

private:
    // What changed: the cuts or games (every derived list), or the filter (the visible rows).
    enum class Inputs { lists, filter };
    void setFilter(PlaysFilter filter);
    void recompute(Inputs inputs);
    bool isShown() const;

    Dependencies m_dependencies;
    bool m_started = false;
    FilmSubscription m_cutsStream;
    FilmSubscription m_gamesStream;
    FilmSubscription m_tagsStream;
    std::optional<QList<FilmCut>> m_cuts;
    std::optional<QList<Game>> m_gamesReceived;
    QList<Game> m_games;
    PlaysGamePickerModel* m_gamePicker = nullptr;
    QHash<QString, QString> m_tagLabels;
    PlaysFilter m_filter;
    QString m_errorText;
    QList<PlayRow> m_allRows;
    QList<PlayRow> m_visibleRows;
    QStringList m_tagChips;
    PlaysListModel* m_model = nullptr;
    int m_recomputes = 0;
};
