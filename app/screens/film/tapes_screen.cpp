/*
 * Shows a team's tapes on one of three stacked pages: a message, a spinner or the scrolling list.
 * The constructor builds the widgets around a controller without a service; the first show that
 * finds a FilmScope with film services replaces it with one that has them and starts it. From then
 * on stateChanged leads to refresh(), which picks the page and turns the controller's rows into
 * widgets through rowWidget(). Widgets are reused by key where they still fit, and the layout is
 * rebuilt when their sequence differs. A tile's callbacks push the player or the editor on the
 * Navigator, or open the viewers sheet.
 */
#include <app/screens/film/tapes_screen.h>

#include <app/controllers/film/tapes_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/screens/film/tape_editor_screen.h>
#include <app/screens/film/tape_player_screen.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/tape_tile.h>
#include <app/widgets/film/tape_viewers_sheet.h>
#include <app/widgets/view_task.h>


#include <QDateTime>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Takes a row that is no longer shown out of the list; it goes once its events are done.
void dropRow(QVBoxLayout* list, QWidget* row)
{
    // Clearing the parent takes the row out of the list's children at once, so tiles() no longer
    // finds it although the deletion itself waits for the event loop.
    list->removeWidget(row);
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

constexpr char16_t kTapesOpenFailed[] = u"Couldn't open: ";

} // namespace

TapesScreen::TapesScreen(QString teamId, bool isCoach, QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_isCoach(isCoach)
{
    setObjectName(u"TapesScreen"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBar = new AppTopBar(u"Teach tapes"_s, content);
    topBar->setBackVisible(true);
    column->addWidget(topBar);

    m_body = new QStackedWidget(content);
    m_message = filmTextLabel(QString(), 15, false, 0.7, m_body);
    m_message->setObjectName(u"tapes-message"_s);
    m_body->addWidget(m_message);
    m_loading = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_loading);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(u"tapes-list"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(m_scroll);
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setSpacing(0);
    // The stretch stays the last item: rows go in before it, and refresh() empties the layout down
    // to this one item.
    m_list->addStretch(1);
    m_scroll->setWidget(rows);
    m_body->addWidget(m_scroll);
    // The message page was added first and would otherwise be the current one.
    m_body->setCurrentWidget(m_loading);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, content);

    // Until the screen is shown in the application it has no service: standing alone (tests), its
    // controller is fed directly.
    m_controller = new TapesController(m_teamId, m_isCoach, nullptr, this);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &TapesController::stateChanged, this, &TapesScreen::refresh);
}

// As a child, the controller would be deleted by the base class destructor, after the members and
// with them m_films had been released. Deleting it in the body puts it ahead of them.
TapesScreen::~TapesScreen()
{
    // The streams end before the services go.
    delete m_controller;
    m_controller = nullptr;
}

void TapesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void TapesScreen::attach()
{
    // m_films doubles as the mark that the screen is attached. A show that finds no scope leaves
    // it empty, so the next show tries again.
    if (m_films) {
        return;
    }
    FilmScope* scope = FilmScope::of(this);
    if (scope == nullptr || !scope->films()) {
        return;
    }
    // The scope's film services, held for the life of the screen; one subscription per stream.
    m_films = scope->films();
    m_teams = scope->teams();
    // The stateChanged connection goes with the old controller, so the new one is bound and
    // connected again, and this happens before start() so that no change it reports is missed.
    delete m_controller;
    m_controller = new TapesController(m_teamId, m_isCoach, &m_films->tapes(), this);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &TapesController::stateChanged, this, &TapesScreen::refresh);
    m_controller->start();
    refresh();
}

QString TapesScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    return page == m_message ? u"message"_s : page == m_scroll ? u"list"_s : u"loading"_s;
}

// findChildren follows the order of the children, which refresh() keeps equal to the order of the
// rows by raising each widget in turn.
QList<TapeTile*> TapesScreen::tiles() const
{
    return m_scroll->widget()->findChildren<TapeTile*>(Qt::FindDirectChildrenOnly);
}

// Failure is checked before loading, and loading before the empty text. Returning early leaves the
// list's widgets in place, so they can be reused when the list comes back.
void TapesScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    if (m_controller->hasFailed()) {
        m_message->setText(QString::fromUtf16(TapesController::kLoadFailed));
        m_body->setCurrentWidget(m_message);
        return;
    }
    if (m_controller->isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    const QString empty = m_controller->emptyText();
    if (!empty.isEmpty()) {
        m_message->setText(empty);
        m_body->setCurrentWidget(m_message);
        return;
    }
    const platform::Timestamp now = platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch());
    // The old map is the pool for this pass: rowWidget() takes matches out of it and fills the new
    // map, so what is left over belongs to rows that are gone.
    QHash<QString, QWidget*> previous = std::exchange(m_rowWidgets, {});
    QList<QWidget*> rows;
    for (const TapeListRow& row : m_controller->rows()) {
        rows.append(rowWidget(row, previous, now));
    }
    for (QWidget* gone : std::as_const(previous)) {
        dropRow(m_list, gone);
    }
    // Compares widget pointers in order. If rows A, B, C become A, C, or B gets a new tile, the
    // lists differ; if every widget was reused in place, the layout is left alone.
    if (rows != m_shownRows) {
        // Everything but the closing stretch comes out and goes back in the new order; the rows'
        // order among their parent's children follows it.
        while (m_list->count() > 1) {
            // takeAt() hands over the layout item, not the widget, so this delete leaves the row
            // itself alive for reinsertion.
            delete m_list->takeAt(0);
        }
        int at = 0;
        for (QWidget* widget : std::as_const(rows)) {
            m_list->insertWidget(at++, widget);
            widget->raise();
            widget->show();
        }
        m_shownRows = rows;
    }
    m_body->setCurrentWidget(m_scroll);
}

QWidget* TapesScreen::rowWidget(const TapeListRow& row, QHash<QString, QWidget*>& previous, platform::Timestamp now)
{
    // The prefix keeps a header and a note with the same words apart. A tape is keyed by its id
    // alone, so it keeps its key when its contents change.
    QString key;
    switch (row.kind) {
    case TapeListRow::Kind::header:
        key = u"header:"_s + row.text;
        break;
    case TapeListRow::Kind::note:
        key = u"note:"_s + row.text;
        break;
    case TapeListRow::Kind::tape:
        key = u"tape:"_s + row.tape.id;
        break;
    }
    QWidget* widget = previous.take(key);
    // The cast holds because "tape:" keys are stored for TapeTile widgets alone. Headers and notes
    // need no such check: their text is part of the key, so a match already shows the right words.
    if (widget != nullptr && row.kind == TapeListRow::Kind::tape
        && !static_cast<TapeTile*>(widget)->shows(row.tape, row.isNew)) {
        dropRow(m_list, widget);
        widget = nullptr;
    }
    if (widget == nullptr) {
        QWidget* rows = m_scroll->widget();
        switch (row.kind) {
        case TapeListRow::Kind::header: {
            auto* header = filmTextLabel(row.text, 13, true, 0.7, rows);
            header->setObjectName(u"tapes-header"_s);
            header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            header->setContentsMargins(16, 16, 16, 4);
            widget = header;
            break;
        }
        case TapeListRow::Kind::note: {
            auto* note = filmTextLabel(row.text, 14, false, 0.6, rows);
            note->setObjectName(u"tapes-note"_s);
            note->setContentsMargins(16, 12, 16, 12);
            widget = note;
            break;
        }
        case TapeListRow::Kind::tape: {
            // The callbacks keep their own copy of the tape, because `row` is a reference that
            // belongs to the caller's loop.
            const FilmTape tape = row.tape;
            TapeTile::Callbacks callbacks;
            callbacks.onTap = [this, tape] { openTape(tape); };
            callbacks.onEdit = [this, tape] { editTape(tape); };
            callbacks.onViewers = [this, tape] { showViewers(tape); };
            widget = new TapeTile(tape, m_isCoach, row.isNew, now, std::move(callbacks), rows);
            break;
        }
        }
    }
    m_rowWidgets.insert(key, widget);
    return widget;
}

void TapesScreen::openTape(const FilmTape& tape)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    // Made after the Navigator check, so no page is left without an owner. The dependencies are
    // looked up from this screen, since the new page is not in a window yet.
    auto* page = new TapePlayerScreen(m_teamId, tape, 0, TapePlayerScreen::applicationDependencies(this));
    detachViewTask(this, navigator->push(page), QString::fromUtf16(kTapesOpenFailed));
}

void TapesScreen::editTape(const FilmTape& tape)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    auto* page = new TapeEditorScreen(m_teamId, tape.id);
    detachViewTask(this, navigator->push(page), QString::fromUtf16(kTapesOpenFailed));
}

void TapesScreen::showViewers(const FilmTape& tape)
{
    // Before attach() has found the services both pointers are null. Afterwards m_films and
    // m_teams keep the objects behind them alive.
    FilmWatchService* watch = m_films ? &m_films->watch() : nullptr;
    TeamService* teams = m_teams.get();
    detachViewTask(this, showTapeViewersSheet(this, tape, m_teamId, watch, teams), QString::fromUtf16(kTapesOpenFailed));
}
