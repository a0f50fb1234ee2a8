/*
 * Lists a team's reels, each opening its detail screen, with a delete button for editors and a
 * floating "New reel" button. The constructor builds the widgets, and a show event calls attach(),
 * which creates the controller once a team service can be found. The controller asks its questions
 * through Prompts and reports changes with stateChanged; refresh() then shows the spinner, a
 * message or newly built rows. A click on a row goes to the controller, whose openRequested comes
 * back to openReel().
 */
#include <app/screens/film/playlists_screen.h>

#include <app/controllers/film/playlists_controller.h>
#include <app/controllers/film/playlists_prompts.h>
#include <app/navigation/navigator.h>
#include <app/screens/film/playlist_detail_screen.h>
#include <app/providers/film_scope.h>
#include <app/services/film_clips_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_screen_support.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/film/new_reel_dialog.h>
#include <app/widgets/view_task.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kReelsOpenFailed[] = u"Couldn't open: ";

// One reel of the list: the playlist icon, the name, the clip count and (for editors) delete. A
// click anywhere but the delete button opens it.
class ReelListRow : public QWidget {
public:
    // onOpen is kept for mouseReleaseEvent(), while onDelete moves into the button's connection
    // and is simply dropped when canEdit is false.
    ReelListRow(const Playlist& reel, bool canEdit, std::function<void()> onOpen, std::function<void()> onDelete,
                QWidget* parent)
        : QWidget(parent), m_onOpen(std::move(onOpen))
    {
        // Named by id, so two reels with the same name can still be told apart.
        setObjectName(u"reel-row-"_s + reel.id);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(16);
        auto* icon = new QLabel(this);
        // The colour is drawn into the pixmap now, from the palette inherited through the parent;
        // a later palette change doesn't recolour the icon.
        icon->setPixmap(MaterialIcons::pixmap(u"playlist_play"_s, palette().color(QPalette::WindowText), 24));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = filmTextLabel(reel.name, 16, false, 1.0, this);
        name->setObjectName(u"reel-name"_s);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setWordWrap(false);
        texts->addWidget(name);
        auto* count = filmTextLabel(PlaylistsController::subtitle(reel), 13, false, 0.6, this);
        count->setObjectName(u"reel-count"_s);
        count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        texts->addWidget(count);
        row->addLayout(texts, 1);
        if (canEdit) {
            auto* remove = new AppIconButton(u"delete"_s, u"Delete reel"_s, this);
            remove->setObjectName(u"reel-delete-"_s + reel.id);
            connect(remove, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
            row->addWidget(remove);
        }
    }

protected:
    // Releasing outside the row cancels the click: a press in the row let go at y = -5 fails the
    // rect() test. Labels ignore mouse events, so clicks on them arrive here, while the delete
    // button accepts its own. The queued call has the row as its context and is dropped if the row
    // is destroyed first.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The list is rebuilt from the click's consequences: the callback runs after it.
            QMetaObject::invokeMethod(this, m_onOpen, Qt::QueuedConnection);
        }
    }

private:
    std::function<void()> m_onOpen;
};

// A plain frame line is drawn in the foreground colour, which is what the stylesheet's `color`
// sets.
QFrame* reelDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(u"QFrame { color: rgba(255, 255, 255, 30); }"_s);
    return line;
}

} // namespace

// The list's questions: the kit's dialogs over the screen.
class PlaylistsScreen::Prompts : public PlaylistsPrompts {
public:
    explicit Prompts(QWidget* screen) : m_screen(screen) {}

    // With the screen gone the answer is false, the same as a refusal, so nothing is confirmed
    // without a user.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        if (!m_screen) {
            co_return false;
        }
        co_return co_await AppDialog::ask(m_screen, std::move(prompt));
    }
    // This screen offers no command menu, so the answer is a null action at once, without a
    // dialog.
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }
    // No value means that no name was given, which is also the answer when the screen no longer
    // exists.
    QCoro::Task<std::optional<QString>> askReelName() override
    {
        if (!m_screen) {
            co_return std::nullopt;
        }
        co_return co_await askNewReelName(m_screen);
    }

private:
    // Not owned: the screen owns this object through m_prompts.
    QPointer<QWidget> m_screen;
};

// Prompts receives `this` before the screen is fully built, which works because its constructor
// only stores the pointer.
PlaylistsScreen::PlaylistsScreen(QString mode, QWidget* parent)
    : QWidget(parent), m_mode(std::move(mode)), m_prompts(std::make_unique<Prompts>(this))
{
    setObjectName(u"PlaylistsScreen"_s);
    m_content = new QWidget();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBar = new AppTopBar(u"Reels"_s, m_content);
    topBar->setBackVisible(true);
    column->addWidget(topBar);

    m_body = new QStackedWidget(m_content);
    m_loading = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_loading);
    m_messagePage = new QWidget(m_body);
    auto* message = new QVBoxLayout(m_messagePage);
    message->addStretch(1);
    m_messageTitle = filmTextLabel(QString(), 16, true, 0.9, m_messagePage);
    m_messageTitle->setObjectName(u"reels-message"_s);
    message->addWidget(m_messageTitle);
    m_messageDetail = filmTextLabel(QString(), 14, false, 0.6, m_messagePage);
    m_messageDetail->setObjectName(u"reels-message-detail"_s);
    message->addWidget(m_messageDetail);
    message->addStretch(1);
    m_body->addWidget(m_messagePage);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(u"reels-list"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget(m_scroll);
    m_list = new QVBoxLayout(m_listPage);
    // The bottom margin of 88 is blank room under the last reel for the floating button.
    m_list->setContentsMargins(0, 8, 0, 88);
    m_list->setSpacing(0);
    // Stays the last item of the layout for good: refresh() inserts rows before it and never takes
    // it out. It pushes a short list to the top.
    m_list->addStretch(1);
    m_scroll->setWidget(m_listPage);
    m_body->addWidget(m_scroll);
    m_body->setCurrentWidget(m_loading);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, m_content);

    // Outside the layouts, so placeButton() has to position it. Being created after m_body it is
    // stacked above the list, and after wrapScreen() its icon colour is looked up from the wrapped
    // content.
    m_newReel = new AppButton(u"New reel"_s, AppButton::Variant::filled, m_content);
    m_newReel->setObjectName(u"reels-new"_s);
    m_newReel->setLeadingIcon(MaterialIcons::icon(u"add"_s, AppTheme::of(m_content).colors.onPrimary));
    m_newReel->hide();
}

// The controller also holds a raw pointer to m_prompts, which is destroyed with the members,
// before ~QWidget would get to the controller as a child.
PlaylistsScreen::~PlaylistsScreen()
{
    // The stream and the flows end before the services go.
    delete m_controller;
    m_controller = nullptr;
}

// Besides the first show, this gives attach() another try on later shows if the team service
// wasn't there before.
void PlaylistsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// The floating button follows the new size only through this call.
void PlaylistsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void PlaylistsScreen::placeButton()
{
    film_screen::placeFloatingButton(m_newReel, m_content);
}

void PlaylistsScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    FilmScope* scope = FilmScope::of(this);
    const std::shared_ptr<TeamService> teams = scope != nullptr ? scope->teams() : nullptr;
    // Without a team service no controller is made and the spinner stays. Past this check `scope`
    // can't be null, since `teams` came from it, so it is used below without a test.
    if (!teams) {
        return;
    }
    PlaylistsController::Dependencies dependencies;
    dependencies.mode = m_mode;
    // The lambda holds its own shared pointer, so the team service lives at least as long as the
    // callback.
    dependencies.resolveTeam = [teams] { return teams->resolveActiveTeam(); };
    dependencies.reels = scope->clips();
    m_controller = new PlaylistsController(std::move(dependencies), this);
    // Set before start(), so the controller has someone to ask from its first step on.
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    bindCommand(m_newReel, m_controller->command(u"newReel"_s));
    connect(m_controller, &PlaylistsController::stateChanged, this, &PlaylistsScreen::refresh);
    connect(m_controller, &PlaylistsController::openRequested, this, &PlaylistsScreen::openReel);
    // The signals are connected by now, so changes made during start() are seen; the refresh()
    // after it covers a state reached without a signal.
    m_controller->start();
    refresh();
    placeButton();
}

// Tells which page the stack displays, whatever phase the controller is in; anything but the
// message and the spinner is reported as "list".
QString PlaylistsScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    return page == m_messagePage ? u"message"_s : page == m_loading ? u"loading"_s : u"list"_s;
}

void PlaylistsScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    using Phase = PlaylistsController::Phase;
    switch (m_controller->phase()) {
    case Phase::resolving:
    case Phase::loading:
        m_body->setCurrentWidget(m_loading);
        break;
    case Phase::failed:
        m_messageTitle->setText(QString::fromUtf16(PlaylistsController::kLoadFailed));
        // A failure has a title only. The detail label is hidden as well as cleared so that it
        // takes no space; the empty case has to show it again.
        m_messageDetail->clear();
        m_messageDetail->hide();
        m_body->setCurrentWidget(m_messagePage);
        break;
    case Phase::empty: {
        const ReelsEmptyText empty = m_controller->emptyText();
        m_messageTitle->setText(empty.title);
        m_messageDetail->setText(empty.detail);
        m_messageDetail->show();
        m_body->setCurrentWidget(m_messagePage);
        break;
    }
    case Phase::list: {
        // Removes everything but the trailing stretch: three reels make 3 rows, 2 dividers and the
        // stretch, so the loop runs 5 times. Deleting a layout item doesn't delete its widget,
        // hence the separate step. deleteLater() is used because this may run inside a click on
        // one of these rows' buttons, and hide() takes the old rows off the screen until then.
        while (m_list->count() > 1) {
            QLayoutItem* item = m_list->takeAt(0);
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        const bool canEdit = m_controller->canEdit();
        // A position in the layout, not a reel number. For three reels the rows land at 0, 2 and 4
        // with dividers at 1 and 3, and the stretch moves to 5. Only the first row has no divider
        // before it.
        int at = 0;
        for (const Playlist& reel : m_controller->reels()) {
            if (at > 0) {
                m_list->insertWidget(at++, reelDivider(m_listPage));
            }
            // The callbacks keep a copy of the id, not the loop's reference or a position, so a
            // later click still names the same reel after the list has changed.
            const QString id = reel.id;
            QPointer<PlaylistsController> controller(m_controller);
            auto* row = new ReelListRow(
                reel, canEdit,
                [controller, id] {
                    if (controller) {
                        controller->openReel(id);
                    }
                },
                [controller, id] {
                    if (controller) {
                        controller->deleteReel(id);
                    }
                },
                m_listPage);
            m_list->insertWidget(at++, row);
        }
        m_body->setCurrentWidget(m_scroll);
        break;
    }
    }
    // Reached from each phase, since the cases above leave the switch with a break and don't
    // return.
    placeButton();
}

// The navigator is tested first, so no page is created that nobody would own. The detail screen
// takes its arguments by value and keeps its own copy of the playlist as it was when opened.
void PlaylistsScreen::openReel(const QString& teamId, const Playlist& playlist, bool canEdit)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    auto* page = new PlaylistDetailScreen(teamId, playlist, canEdit);
    detachViewTask(this, navigator->push(page), QString::fromUtf16(kReelsOpenFailed));
}
