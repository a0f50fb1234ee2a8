/*
 * Shows the film clips of one play: its diagram above a stack that holds a spinner, a message or
 * the clip list. The constructor only lays out widgets; start() runs later from the event loop,
 * looks up the services and creates the controller. From then on the controller's stateChanged
 * drives refresh(), which picks the stack page from page(). A press in the list and a request from
 * the controller both end in openPlayer().
 */
#include "play_clips_screen.h"

#include "cloud_clip_player_screen.h"

#include <app/controllers/film/play_clips_controller.h>
#include <app/models/film/playbook_clips.h>
#include <app/navigation/navigator.h>
#include <app/providers/film_scope.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/theme/film_dark_theme.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_clip_list.h>
#include <app/widgets/film/film_clip_row.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/view_task.h>

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kPlayClipsOpenFailed[] = u"Couldn't open: ";
constexpr double kPlayClipsDiagramRadius = 8.0;

} // namespace

// The arguments are moved into the members, so the body reads m_play; the parameter `play` is
// already moved from.
PlayClipsScreen::PlayClipsScreen(Play play, std::optional<QList<CloudClip>> clips, QString mode, QWidget* parent)
    : QWidget(parent), m_play(std::move(play)), m_given(std::move(clips)), m_mode(std::move(mode))
{
    setObjectName(u"PlayClipsScreen"_s);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(playbook_clips::playClipsTitle(m_play.name), content);
    m_topBar->setBackVisible(true);
    column->addWidget(m_topBar);

    auto* header = new QVBoxLayout();
    header->setContentsMargins(16, 8, 16, 8);
    m_diagram = new PlayThumbnail(m_play, FieldMode::defaultMode, content);
    m_diagram->setObjectName(u"play-clips-diagram"_s);
    m_diagram->setCornerRadius(kPlayClipsDiagramRadius);
    m_diagram->setFixedHeight(kDiagramHeight);
    m_diagram->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_diagram);
    column->addLayout(header);

    // The pages are chosen by widget pointer, so their order in the stack doesn't matter for that.
    // The spinner is added first, and a QStackedWidget makes its first page current, so it shows
    // until start() has run.
    m_pages = new QStackedWidget(content);
    m_loading = CircularProgressIndicator::centredPage(m_pages);
    m_pages->addWidget(m_loading);
    m_message = filmTextLabel(QString(), 15, false, 0.7, m_pages);
    m_message->setObjectName(u"play-clips-message"_s);
    m_pages->addWidget(m_message);
    m_list = new FilmClipList(m_pages);
    connect(m_list, &FilmClipList::openRequested, this, &PlayClipsScreen::openPlayer);
    m_pages->addWidget(m_list);
    column->addWidget(m_pages, 1);

    FilmDarkTheme::wrapScreen(this, content);
    // The services come from the window the screen is shown in.
    QMetaObject::invokeMethod(this, &PlayClipsScreen::start, Qt::QueuedConnection);
}

// The controller is a child, but ~QWidget deletes children only after the members m_films and
// m_teams are destroyed, and the controller was given raw pointers into them. Deleting it here
// keeps that order.
PlayClipsScreen::~PlayClipsScreen()
{
    // The controller's reads end before the services go.
    delete m_controller;
    m_controller = nullptr;
}

void PlayClipsScreen::start()
{
    // One controller per screen: a second call would replace the pointer and connect the signals
    // again.
    if (m_controller != nullptr) {
        return;
    }
    FilmScope* scope = FilmScope::of(this);
    PlayClipsController::Dependencies dependencies;
    // The shared pointers are kept in members because the dependencies carry only raw pointers.
    // Without a scope or a film service the controller is still created, with the dependencies
    // left at their defaults.
    if (scope != nullptr && scope->films()) {
        m_films = scope->films();
        m_teams = scope->teams();
        dependencies.clips = &m_films->clips();
        dependencies.teams = m_teams.get();
    }
    m_controller = new PlayClipsController(dependencies, m_play, m_given, m_mode, this);
    bindScreenMessages(this, m_controller);
    connect(m_controller, &PlayClipsController::stateChanged, this, &PlayClipsScreen::refresh);
    connect(m_controller, &PlayClipsController::playerRequested, this, &PlayClipsScreen::openPlayer);
    // The signals were connected after the controller was constructed, so a state it settled in
    // its constructor is picked up by this direct call.
    refresh();
}

QString PlayClipsScreen::title() const
{
    return m_topBar->title();
}

// Before start() has made the controller the answer is "loading", which matches the page the stack
// starts on.
QString PlayClipsScreen::page() const
{
    if (m_controller == nullptr) {
        return u"loading"_s;
    }
    switch (m_controller->body()) {
    case PlayClipsController::Body::loading:
        return u"loading"_s;
    case PlayClipsController::Body::failed:
        return u"failed"_s;
    case PlayClipsController::Body::empty:
        return u"empty"_s;
    case PlayClipsController::Body::list:
        break;
    }
    return u"list"_s;
}

QList<FilmClipRow*> PlayClipsScreen::rows() const
{
    return m_list->rows();
}

// page() answers "loading" while there is no controller, so the first return also guards the uses
// of m_controller below it.
void PlayClipsScreen::refresh()
{
    const QString shown = page();
    if (shown == u"loading"_s) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (shown != u"list"_s) {
        m_message->setText(m_controller->message());
        m_pages->setCurrentWidget(m_message);
        return;
    }
    // Without a film service, playback and reels keep their defaults. With one, reels is still
    // null when the controller says clips can't be added to a reel.
    FilmClipRow::Services services;
    if (m_films) {
        services.playback = &m_films->playback();
        services.reels = m_controller->canAddToReel() ? &m_films->clips() : nullptr;
    }
    services.images = ProviderRegistry::lookup<CachedImageLoader>(this);
    m_list->setClips(m_controller->clips(), services, m_mode);
    m_pages->setCurrentWidget(m_list);
}

// The navigator is checked before the player is created, because with no navigator nothing would
// take ownership of the new page.
void PlayClipsScreen::openPlayer(const QList<CloudClip>& clips, int index)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    detachViewTask(this, navigator->push(new CloudClipPlayerScreen(clips, index)),
                   QString::fromUtf16(kPlayClipsOpenFailed));
}
