/*
 * Shows one game's clips with unit filters, and opens the clip player on them. The constructor
 * builds the whole widget tree and queues start, which takes the services from the window's
 * FilmScope and makes the controller. After that the controller holds the state: each stateChanged
 * runs refresh, which picks the page, sets the chips and rebuilds the rows from it. Requests to
 * open a clip, from the list or from the controller, both end in openPlayer.
 */
#include "film_game_screen.h"

#include "cloud_clip_player_screen.h"

#include <app/controllers/film/film_game_controller.h>
#include <app/models/film/clip_list.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_clip_list.h>
#include <app/widgets/film/film_clip_row.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/view_task.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kFilmGameOpenFailed[] = u"Couldn't open: ";

// The Plain shadow draws the line flat, so one pixel of height is enough for it.
QFrame* thinDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

} // namespace

FilmGameScreen::FilmGameScreen(Game game, QString teamId, OpenGameFilm openGameFilm, QWidget* parent)
    : QWidget(parent), m_game(std::move(game)), m_teamId(std::move(teamId)), m_openGameFilm(std::move(openGameFilm))
{
    setObjectName(u"FilmGameScreen"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(m_game.title(), content);
    m_topBar->setBackVisible(true);
    m_gameFilm = new AppIconButton(u"movie"_s, u"Game film (whole game + team cuts)"_s, m_topBar);
    m_gameFilm->setObjectName(u"clips-game-film"_s);
    m_gameFilm->setVisible(static_cast<bool>(m_openGameFilm));
    connect(m_gameFilm, &QAbstractButton::clicked, this, [this] {
        // The test is needed although the button is hidden without a callback: click() works on a
        // hidden button too, and calling an empty std::function throws.
        if (m_openGameFilm) {
            m_openGameFilm(this);
        }
    });
    m_topBar->addAction(m_gameFilm);
    column->addWidget(m_topBar);

    m_pages = new QStackedWidget(content);
    m_loading = CircularProgressIndicator::centredPage(m_pages);
    m_pages->addWidget(m_loading);
    m_message = filmTextLabel(QString::fromUtf16(FilmGameController::kLoadFailed), 15, false, 0.7, m_pages);
    m_message->setObjectName(u"clips-message"_s);
    m_pages->addWidget(m_message);

    m_content = new QWidget(m_pages);
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto* chips = new QHBoxLayout();
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    for (const ClipUnit& unit : clipUnits()) {
        auto* chip = new AppChip(unit.label, AppChip::Variant::filter, m_content);
        chip->setObjectName(u"clip-unit-"_s + unit.code);
        chip->setCheckable(true);
        // The handler keeps its own copy of the code, since unit is gone when the loop moves on.
        const QString code = unit.code;
        connect(chip, &QAbstractButton::clicked, this, [this, code] {
            if (m_controller != nullptr) {
                m_controller->toggleUnit(code);
            }
        });
        chips->addWidget(chip);
        // The chips are kept by unit code, so refresh can ask the controller about each one by its
        // key.
        m_chips.insert(unit.code, chip);
    }
    chips->addStretch(1);
    contentColumn->addLayout(chips);
    contentColumn->addWidget(thinDivider(m_content));
    // The stack is not a member: refresh reaches it as the parent of m_empty and shows the list as
    // index 1. The order of adding, the empty text first and the list second, must therefore stay.
    auto* listPages = new QStackedWidget(m_content);
    m_empty = filmTextLabel(QString(), 15, false, 0.7, listPages);
    m_empty->setObjectName(u"clips-empty"_s);
    listPages->addWidget(m_empty);
    m_clipList = new FilmClipList(listPages);
    connect(m_clipList, &FilmClipList::openRequested, this, &FilmGameScreen::openPlayer);
    listPages->addWidget(m_clipList);
    contentColumn->addWidget(listPages, 1);
    m_pages->addWidget(m_content);
    column->addWidget(m_pages, 1);

    m_playAll = new AppButton(u"Play all"_s, AppButton::Variant::filled, content);
    m_playAll->setObjectName(u"clips-play-all"_s);
    m_playAll->setLeadingIcon(MaterialIcons::icon(u"play_arrow"_s, Qt::white));
    // Hidden until a refresh finds that the controller has a clip to start from.
    m_playAll->hide();
    connect(m_playAll, &QAbstractButton::clicked, this, [this] {
        if (m_controller != nullptr) {
            m_controller->playAll();
        }
    });
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    bottom->addWidget(m_playAll);
    column->addLayout(bottom);

    FilmDarkTheme::wrapScreen(this, content);
    // The services come from the window the screen is shown in.
    QMetaObject::invokeMethod(this, &FilmGameScreen::start, Qt::QueuedConnection);
}

// The controller was given plain pointers into m_films and m_teams. Those members are released
// after this body, so the controller has to be deleted here, while they still hold the services.
FilmGameScreen::~FilmGameScreen()
{
    // The controller closes its stream before the services go.
    delete m_controller;
    m_controller = nullptr;
}

// Runs from the event loop after the constructor has returned, which gives the caller time to put
// the screen into its window. Qt drops the queued call if the screen is destroyed first.
void FilmGameScreen::start()
{
    if (m_controller != nullptr) {
        return;
    }
    FilmScope* scope = FilmScope::of(this);
    FilmGameController::Dependencies dependencies;
    if (scope != nullptr && scope->films()) {
        // The shared pointers are stored before plain pointers are taken from them, so that the
        // services live at least as long as the controller using them. Without a scope both stay
        // null, and the controller is still made, with default dependencies.
        m_films = scope->films();
        m_teams = scope->teams();
        dependencies.clips = &m_films->clips();
        dependencies.teams = m_teams.get();
    }
    m_controller = new FilmGameController(dependencies, m_game, m_teamId, this);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &FilmGameController::stateChanged, this, &FilmGameScreen::refresh);
    connect(m_controller, &FilmGameController::playerRequested, this, &FilmGameScreen::openPlayer);
    // Shows the state the controller already has; anything it signalled while being constructed
    // came before the connections above.
    refresh();
}

// Turns the controller's state into the page name that refresh works from. Before start has run
// there is no controller, which counts as loading.
QString FilmGameScreen::page() const
{
    if (m_controller == nullptr) {
        return u"loading"_s;
    }
    switch (m_controller->body()) {
    case FilmGameController::Body::loading:
        return u"loading"_s;
    case FilmGameController::Body::failed:
        return u"failed"_s;
    case FilmGameController::Body::empty:
        return u"empty"_s;
    case FilmGameController::Body::list:
        break;
    }
    return u"list"_s;
}

void FilmGameScreen::refresh()
{
    const QString shown = page();
    if (shown == u"loading"_s) {
        m_pages->setCurrentWidget(m_loading);
    } else if (shown == u"failed"_s) {
        m_pages->setCurrentWidget(m_message);
    } else {
        // The empty and list states share this page, so the unit chips stay in reach and a filter
        // that matches nothing can be switched off again.
        m_pages->setCurrentWidget(m_content);
    }
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // A checkable chip flips itself when clicked, so its mark is set again from the controller
        // here. setChecked sends toggled but not clicked, so this doesn't call toggleUnit again.
        it.value()->setChecked(m_controller != nullptr && m_controller->isUnitSelected(it.key()));
    }
    auto* listPages = static_cast<QStackedWidget*>(m_empty->parentWidget());
    if (shown == u"empty"_s) {
        // The controller can't be null here, because page never answers "empty" without one.
        m_empty->setText(m_controller->emptyText());
        listPages->setCurrentWidget(m_empty);
    } else {
        listPages->setCurrentIndex(1);
    }
    rebuildRows();
    // The button depends on the start clip and not on the list page; only the failed state hides
    // it regardless.
    m_playAll->setVisible(m_controller != nullptr && shown != u"failed"_s && m_controller->playAllStart().has_value());
}

void FilmGameScreen::rebuildRows()
{
    // In any state but list the rows are cleared by passing an empty list, so no old clips remain
    // under another page.
    const QList<CloudClip> listed =
        m_controller != nullptr && m_controller->body() == FilmGameController::Body::list ? m_controller->listed()
                                                                                           : QList<CloudClip>();
    // Only those who may add to a reel get the reels service; for others the pointer passed to the
    // rows is null.
    const bool editor = m_controller != nullptr && m_controller->canAddToReel();
    FilmClipRow::Services services;
    if (m_films) {
        services.playback = &m_films->playback();
        services.reels = editor ? &m_films->clips() : nullptr;
    }
    services.images = ProviderRegistry::lookup<CachedImageLoader>(this);
    m_clipList->setClips(listed, services, m_game.mode);
}

QList<FilmClipRow*> FilmGameScreen::rows() const
{
    return m_clipList->rows();
}

// Opens the player at the given position in the list. The player takes the list by value, so later
// changes to this game's live clips don't alter what it plays through. With no navigator the
// request is dropped.
void FilmGameScreen::openPlayer(const QList<CloudClip>& clips, int index)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    detachViewTask(this, navigator->push(new CloudClipPlayerScreen(clips, index)), QString::fromUtf16(kFilmGameOpenFailed));
}
