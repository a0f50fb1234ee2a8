/*
 * Builds the playbook page in two stages: the constructor lays out the widgets, and start, queued
 * on the event loop, finds the services, creates the controller and wires the two together. From
 * then on the controller holds the state. Search text goes into it, stateChanged leads to refresh
 * and countsChanged to dressCards, while a tapped card goes in through openPlay and comes back as
 * playClipsRequested. refresh and dressCards use the controller unchecked, so they may run only
 * once start has created it.
 */
#include "film_room_playbook_screen.h"

#include "play_clips_screen.h"

#include <app/controllers/film/film_room_playbook_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/clip_count_badge.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/linear_progress_indicator.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>
#include <app/widgets/view_task.h>

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kFilmPlaybookOpenFailed[] = u"Couldn't open: ";

} // namespace

FilmRoomPlaybookScreen::FilmRoomPlaybookScreen(QString mode, QWidget* parent)
    : QWidget(parent), m_mode(std::move(mode))
{
    setObjectName(u"FilmRoomPlaybookScreen"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBar = new AppTopBar(u"Playbook"_s, content);
    topBar->setBackVisible(true);
    column->addWidget(topBar);

    m_search = new AppTextField(QString(), content);
    m_search->setObjectName(u"film-playbook-search"_s);
    m_search->setLeadingIcon(u"search"_s);
    m_search->setHint(u"Search plays"_s);
    auto* searchRow = new QVBoxLayout();
    searchRow->setContentsMargins(16, 8, 16, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_progress = new LinearProgressIndicator(content);
    m_progress->setObjectName(u"film-playbook-progress"_s);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);
    m_setupMessage = filmTextLabel(QString(), 13, false, 0.7, content);
    m_setupMessage->setObjectName(u"film-playbook-setup-message"_s);
    m_setupMessage->hide();
    column->addWidget(m_setupMessage);

    m_pages = new QStackedWidget(content);
    m_noPlays = filmTextLabel(u"No plays."_s, 15, false, 0.7, m_pages);
    m_noPlays->setObjectName(u"film-playbook-empty"_s);
    m_pages->addWidget(m_noPlays);
    m_grid = new PlaybookGrid(m_pages);
    m_grid->setObjectName(u"film-playbook-grid"_s);
    m_grid->setRowSpacing(kRowSpacing);
    m_grid->setNameColor(Qt::white);
    m_pages->addWidget(m_grid);
    column->addWidget(m_pages, 1);

    FilmDarkTheme::wrapScreen(this, content);
    // The services and the playbook come from the window the screen is shown in.
    QMetaObject::invokeMethod(this, &FilmRoomPlaybookScreen::start, Qt::QueuedConnection);
}

FilmRoomPlaybookScreen::~FilmRoomPlaybookScreen()
{
    // The grid lets go of the controller's model, and the set-up ends, before the services go.
    m_grid->setModel(nullptr);
    // The controller is a child of the screen, so QWidget's destructor would delete it too, but
    // only after m_films and m_teams had been released. It holds plain pointers into both, which
    // is why it goes here.
    delete m_controller;
    m_controller = nullptr;
}

void FilmRoomPlaybookScreen::start()
{
    // A second call must not build a second controller or connect the signals twice.
    if (m_controller != nullptr) {
        return;
    }
    FilmRoomPlaybookController::Dependencies dependencies;
    if (PlayProvider* store = ProviderRegistry::lookup<PlayProvider>(this)) {
        // A mode name that matches no AppMode falls back to the flag library. Only the library
        // choice falls back; the controller still gets m_mode as it was given.
        dependencies.library = &store->library(enumFromName<AppMode>(m_mode).value_or(AppMode::flag));
    }
    FilmScope* scope = FilmScope::of(this);
    if (scope != nullptr && scope->films()) {
        // The shared pointers are kept in members because the controller gets only plain addresses
        // of the clips, games and teams inside them. Without a scope or its film service, those
        // three dependencies stay unset.
        m_films = scope->films();
        m_teams = scope->teams();
        dependencies.clips = &m_films->clips();
        dependencies.games = &m_films->games();
        dependencies.teams = m_teams.get();
    }
    m_controller = new FilmRoomPlaybookController(std::move(dependencies), m_mode, this);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &FilmRoomPlaybookController::stateChanged, this, &FilmRoomPlaybookScreen::refresh);
    connect(m_controller, &FilmRoomPlaybookController::countsChanged, this, &FilmRoomPlaybookScreen::dressCards);
    connect(m_controller, &FilmRoomPlaybookController::playClipsRequested, this,
            &FilmRoomPlaybookScreen::openPlayClips);
    connect(m_search, &AppTextField::textChanged, m_controller, &FilmRoomPlaybookController::setSearchText);
    // Both callbacks are set before the model, so cards bound while the model is being set already
    // get their badge.
    m_grid->onCardBound = [this](PlaybookPlayCard* card) {
        ClipCountBadge::dress(card, m_controller->badgeText(card->play().id));
    };
    m_grid->onTap = [this](const Play& play) { m_controller->openPlay(play); };
    m_grid->setModel(m_controller->plays());
    // Shows the state the controller has already reached, since no signal may follow for it.
    refresh();
}

void FilmRoomPlaybookScreen::refresh()
{
    using Setup = FilmRoomPlaybookController::Setup;
    const Setup setup = m_controller->setup();
    m_progress->setVisible(setup == Setup::loading);
    m_setupMessage->setText(m_controller->setupText());
    m_setupMessage->setVisible(setup == Setup::failed);
    // The cast gives both branches a common type; a QLabel pointer and a PlaybookGrid pointer have
    // none of their own.
    m_pages->setCurrentWidget(m_controller->showsNoPlays() ? static_cast<QWidget*>(m_noPlays) : m_grid);
}

void FilmRoomPlaybookScreen::dressCards()
{
    // Only the cards on view are dressed again when the counts change. Others get their badge from
    // onCardBound when the grid binds them.
    for (PlaybookPlayCard* card : m_grid->visibleCards()) {
        ClipCountBadge::dress(card, m_controller->badgeText(card->play().id));
    }
}

QString FilmRoomPlaybookScreen::badgeOn(const PlaybookPlayCard* card)
{
    // Looks at the badge's own hidden flag, not at isVisible, so a badge still counts when the
    // screen around it isn't on show.
    const auto* badge = card->findChild<ClipCountBadge*>(QString(), Qt::FindDirectChildrenOnly);
    return badge != nullptr && !badge->isHidden() ? badge->text() : QString();
}

void FilmRoomPlaybookScreen::openPlayClips(const Play& play, const std::optional<QList<CloudClip>>& clips,
                                           const QString& mode)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    // Checked before the new screen is made, because the screen is created without a parent and is
    // handed straight to the navigator.
    if (!navigator) {
        return;
    }
    detachViewTask(this, navigator->push(new PlayClipsScreen(play, clips, mode)),
                   QString::fromUtf16(kFilmPlaybookOpenFailed));
}
