/*
 * Joins a team's cuts, games and film tags, each followed as a stream, into the plays list of the
 * tab. A delivery of cuts or games is stored by its apply method and then passes through
 * recompute, which orders the plays by game, filters them and hands the result to the list model.
 * User actions build a changed filter and go through setFilter, which redoes the filtering alone.
 * Tag labels take a path of their own and leave the lists untouched. Cuts and games may arrive in
 * either order.
 */
#include "plays_tab_controller.h"

#include <app/controllers/film/plays_game_picker_model.h>
#include <app/controllers/film/plays_list_model.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/plays_browser.h>
#include <app/models/film/plays_tab_texts.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_games_service.h>

#include <platform/log.h>

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Tests the same callback as add(), so the button labels name the place where the cuts will really
// go.
plays_tab_texts::AddTarget addTarget(const PlaysTabController::OnAdd& onAdd)
{
    return onAdd ? plays_tab_texts::AddTarget::section : plays_tab_texts::AddTarget::tapeSheet;
}

} // namespace

PlaysTabController::PlaysTabController(Dependencies dependencies, QObject* parent)
    : ScreenController(parent), m_dependencies(std::move(dependencies)), m_model(new PlaysListModel(this))
{
    m_gamePicker = new PlaysGamePickerModel(this);
}

PlaysTabController::~PlaysTabController() = default;

void PlaysTabController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    const QString teamId = m_dependencies.teamId;
    // Without a service its stream is not followed, and view() stays at loading until applyCuts
    // and applyGames have both been called some other way.
    if (m_dependencies.cuts != nullptr) {
        m_cutsStream = m_dependencies.cuts->teamCutsStream(
            teamId, this, [this](const QList<FilmCut>& cuts) { applyCuts(cuts); },
            [this](const FilmServiceException& error) {
                platform::logLine(u"[PlaysTab] cuts stream failed: "_s + error.text());
                applyCutsError();
            });
        m_tagsStream = m_dependencies.cuts->filmTagsStream(
            teamId, this, [this](const QList<FilmTag>& tags) { applyTags(tags); },
            [](const FilmServiceException& error) {
                // Logged only: missing labels are no reason to replace a usable list with an
                // error.
                platform::logLine(u"[PlaysTab] tags stream failed: "_s + error.text());
            });
    }
    if (m_dependencies.games != nullptr) {
        m_gamesStream = m_dependencies.games->gamesStream(
            teamId, m_dependencies.mode, this, [this](const QList<Game>& games) { applyGames(games); },
            [this](const FilmServiceException& error) {
                platform::logLine(u"[PlaysTab] games stream failed: "_s + error.text());
                applyGamesError();
            });
    }
}

void PlaysTabController::applyCuts(QList<FilmCut> cuts)
{
    // Downs as each game's chain gives them, as the game film screen shows them, whether or not
    // the game's down tags have been written.
    m_cuts = withDerivedDownTags(cuts);
    recompute(Inputs::lists);
}

void PlaysTabController::applyGames(QList<Game> games)
{
    // The picker and m_games are filled before recompute, because its stateChanged makes listeners
    // read them.
    m_gamePicker->setGames(games);
    m_games = games;
    m_gamesReceived = std::move(games);
    recompute(Inputs::lists);
}

void PlaysTabController::applyTags(const QList<FilmTag>& tags)
{
    QHash<QString, QString> labels;
    for (const FilmTag& tag : tags) {
        labels.insert(tag.id, tag.label);
    }
    // A delivery that changes no label, such as one that differs only in order, causes no repaint.
    if (labels == m_tagLabels) {
        return;
    }
    m_tagLabels = std::move(labels);
    m_model->labelsChanged();
    emit tagLabelsChanged();
}

void PlaysTabController::applyCutsError()
{
    // The first failure keeps its text, and a later delivery does not clear it, since view() tests
    // the error before the lists.
    if (m_errorText.isEmpty()) {
        m_errorText = QString::fromUtf16(plays_tab_texts::kCutsFailed);
        emit stateChanged();
    }
}

void PlaysTabController::applyGamesError()
{
    if (m_errorText.isEmpty()) {
        m_errorText = QString::fromUtf16(plays_tab_texts::kGamesFailed);
        emit stateChanged();
    }
}

void PlaysTabController::recompute(Inputs inputs)
{
    ++m_recomputes;
    if (inputs == Inputs::lists) {
        static const QList<FilmCut> noCuts;
        static const QList<Game> noGames;
        // A list that has not arrived counts as empty here. The optionals keep "not arrived" apart
        // from "arrived empty", which view() needs to choose between loading and noPlays.
        m_allRows = orderPlaysByGames(m_cuts ? *m_cuts : noCuts, m_gamesReceived ? *m_gamesReceived : noGames);
        m_tagChips = browserTagChips(m_allRows);
    }
    // The empty filter keeps every row: the list is shared, not copied.
    m_visibleRows = m_filter.isEmpty() ? m_allRows : filterPlays(m_allRows, m_filter);
    // The model is given the addresses of these members, so it has to be told after each new
    // m_visibleRows.
    m_model->setRows(&m_visibleRows, &m_tagLabels);
    emit stateChanged();
}

PlaysTabController::View PlaysTabController::view() const
{
    if (!m_errorText.isEmpty()) {
        return View::error;
    }
    if (!m_cuts || !m_gamesReceived) {
        return View::loading;
    }
    if (m_allRows.isEmpty()) {
        return View::noPlays;
    }
    return m_visibleRows.isEmpty() ? View::noMatches : View::list;
}

QString PlaysTabController::tagLabel(const QString& tagId) const
{
    return plays_tab_texts::tagLabel(tagId, m_tagLabels);
}

QString PlaysTabController::summary() const
{
    return plays_tab_texts::summary(m_visibleRows.size(), m_filter);
}

QString PlaysTabController::addAllLabel() const
{
    return plays_tab_texts::addAllLabel(addTarget(m_dependencies.onAdd), m_filter);
}

QString PlaysTabController::addOneLabel() const
{
    return plays_tab_texts::addOneLabel(addTarget(m_dependencies.onAdd));
}

void PlaysTabController::setFilter(PlaysFilter filter)
{
    // An equal filter ends here: no recompute and no stateChanged.
    if (filter == m_filter) {
        return;
    }
    m_filter = std::move(filter);
    recompute(Inputs::filter);
}

void PlaysTabController::toggleSide(const QString& side)
{
    QSet<QString> sides = m_filter.sides;
    // QSet::remove returns true when the value was present, so one call both tests and switches
    // off; a failed removal means the value has to go in. With downs {1, 3}, toggling 3 gives {1}
    // and toggling 2 gives {1, 2, 3}.
    if (!sides.remove(side)) {
        sides.insert(side);
    }
    PlaysFilter::Changes changes;
    changes.sides = sides;
    setFilter(m_filter.copyWith(changes));
}

void PlaysTabController::toggleDown(int down)
{
    QSet<int> downs = m_filter.downs;
    if (!downs.remove(down)) {
        downs.insert(down);
    }
    PlaysFilter::Changes changes;
    changes.downs = downs;
    setFilter(m_filter.copyWith(changes));
}

void PlaysTabController::toggleTag(const QString& tagId)
{
    QSet<QString> tags = m_filter.tags;
    if (!tags.remove(tagId)) {
        tags.insert(tagId);
    }
    PlaysFilter::Changes changes;
    changes.tags = tags;
    setFilter(m_filter.copyWith(changes));
}

void PlaysTabController::setTagMatch(TagMatch match)
{
    PlaysFilter::Changes changes;
    changes.tagMatch = match;
    setFilter(m_filter.copyWith(changes));
}

void PlaysTabController::chooseGame(const std::optional<QString>& gameId)
{
    PlaysFilter::Changes changes;
    if (gameId) {
        changes.gameId = *gameId;
    } else {
        // "All games" has no id to set, so it travels as a flag of its own.
        changes.clearGame = true;
    }
    setFilter(m_filter.copyWith(changes));
}

void PlaysTabController::clear()
{
    setFilter(PlaysFilter());
}

void PlaysTabController::playAll()
{
    if (!m_visibleRows.isEmpty()) {
        emit playerRequested(m_visibleRows, 0);
    }
}

void PlaysTabController::openRow(int visibleIndex)
{
    // The index counts within the filtered rows, and those same rows go out with it, so the player
    // steps through what the user saw.
    if (visibleIndex >= 0 && visibleIndex < m_visibleRows.size()) {
        emit playerRequested(m_visibleRows, visibleIndex);
    }
}

QCoro::Task<void> PlaysTabController::addAll()
{
    QStringList cutIds;
    cutIds.reserve(m_visibleRows.size());
    // The ids are gathered before the first wait, so a filter change while the sheet is open does
    // not alter what is added.
    for (const PlayRow& row : std::as_const(m_visibleRows)) {
        cutIds.append(row.cut.id);
    }
    co_await add(cutIds);
}

QCoro::Task<void> PlaysTabController::addOne(QString cutId)
{
    const QStringList cutIds{cutId};
    co_await add(cutIds);
}

QCoro::Task<void> PlaysTabController::add(QStringList cutIds)
{
    if (cutIds.isEmpty()) {
        co_return;
    }
    QPointer<PlaysTabController> self(this);
    if (m_dependencies.onAdd) {
        // A local copy of the callback keeps its captures alive until the call ends, even if the
        // controller is destroyed while it waits. The same holds for the sheet below.
        const OnAdd onAdd = m_dependencies.onAdd;
        co_await onAdd(cutIds);
        co_return;
    }
    if (!m_dependencies.addToTapeSheet) {
        co_return;
    }
    const AddToTapeSheet sheet = m_dependencies.addToTapeSheet;
    const std::optional<QString> tapeId = co_await sheet(cutIds);
    // The pointer is tested first, because isShown() reads members that are gone once the
    // controller is destroyed.
    if (!self || !tapeId || !isShown()) {
        co_return;
    }
    showMessage(plays_tab_texts::addedMessage(cutIds.size()));
}

bool PlaysTabController::isShown() const
{
    // Without a callback the screen counts as shown.
    return !m_dependencies.isShown || m_dependencies.isShown();
}
