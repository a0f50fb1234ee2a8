/*
 * Shows one reel as a column of rows and, for editors, lets rows be removed or reordered. The
 * constructor builds the widgets; the first show event calls attach(), which finds the reels
 * service, creates the controller and connects it. Edits go from the row buttons and the reorder
 * list to the controller, and its stateChanged brings them back through refresh(), which rebuilds
 * the rows. "Play all" is bound to a controller command, and the controller's playRequested leads
 * to play(), which pushes the player screen.
 */
#include <app/screens/film/playlist_detail_screen.h>

#include <app/controllers/film/playlist_detail_controller.h>
#include <app/navigation/navigator.h>
#include <app/screens/film/playlist_player_screen.h>
#include <app/providers/film_scope.h>
#include <app/services/film_clips_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/film_dark_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/film_screen_support.h>
#include <app/widgets/film/film_text_label.h>
#include <app/widgets/hold_reorder_listener.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kReelOpenFailed[] = u"Couldn't open: ";
// Side of the square badge. The 14px radius in its stylesheet is half of this, which makes the
// badge a circle; change the two together.
constexpr int kReelBadgeSize = 28;

// One row of a reel: the position badge, the title and subtitle, and for editors the remove button
// and the drag mark.
QWidget* reelRowWidget(const ReelRow& row, bool canEdit, std::function<void()> onRemove, QWidget* parent)
{
    // row.position counts from 1, so the first row is named "reel-item-1" and its badge reads 1.
    auto* widget = new QWidget(parent);
    widget->setObjectName(u"reel-item-"_s + QString::number(row.position));
    // A child widget paints no background of its own by default; filled, a row drawn over another
    // one hides it.
    widget->setAutoFillBackground(true);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(16, 8, 8, 8);
    line->setSpacing(14);
    auto* badge = filmTextLabel(QString::number(row.position), 13, true, 1.0, widget);
    badge->setObjectName(u"reel-item-badge"_s);
    badge->setFixedSize(kReelBadgeSize, kReelBadgeSize);
    badge->setStyleSheet(u"QLabel { background: rgba(255, 255, 255, 36); border-radius: 14px; }"_s);
    line->addWidget(badge);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = filmTextLabel(row.title(), 15, false, row.isMissing() ? 0.45 : 1.0, widget);
    title->setObjectName(u"reel-item-title"_s);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setWordWrap(false);
    texts->addWidget(title);
    // With no subtitle no label is added, so the title stands alone instead of sitting above an
    // empty line.
    const QString subtitleText = row.subtitle();
    if (!subtitleText.isEmpty()) {
        auto* subtitle = filmTextLabel(subtitleText, 13, false, 0.6, widget);
        subtitle->setObjectName(u"reel-item-subtitle"_s);
        subtitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        subtitle->setWordWrap(false);
        texts->addWidget(subtitle);
    }
    line->addLayout(texts, 1);
    if (canEdit) {
        auto* remove = new AppIconButton(u"remove_circle_outline"_s, u"Remove from reel"_s, widget);
        remove->setObjectName(u"reel-item-remove"_s);
        // The row is the connection's context, so the connection ends with the row. onRemove is
        // called unchecked and must hold a target: an empty std::function would throw.
        QObject::connect(remove, &QAbstractButton::clicked, widget, [onRemove = std::move(onRemove)] { onRemove(); });
        line->addWidget(remove);
        // Only a picture: nothing is connected to it. Moves are reported by the reorder list that
        // holds the rows.
        auto* handle = new QLabel(widget);
        handle->setObjectName(u"reel-item-handle"_s);
        handle->setPixmap(MaterialIcons::pixmap(u"drag_handle"_s, AppTheme::withOpacity(Qt::white, 0.6), 24));
        line->addWidget(handle);
    }
    return widget;
}

} // namespace

PlaylistDetailScreen::PlaylistDetailScreen(QString teamId, Playlist playlist, bool canEdit, QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_playlist(std::move(playlist)), m_canEdit(canEdit)
{
    setObjectName(u"PlaylistDetailScreen"_s);
    m_content = new QWidget();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topBar = new AppTopBar(m_playlist.name, m_content);
    topBar->setBackVisible(true);
    column->addWidget(topBar);

    m_body = new QStackedWidget(m_content);
    m_loading = CircularProgressIndicator::centredPage(m_body);
    m_body->addWidget(m_loading);
    m_message = filmTextLabel(QString(), 15, false, 0.7, m_body);
    m_message->setObjectName(u"reel-message"_s);
    m_body->addWidget(m_message);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(u"reel-items"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(m_scroll);
    auto* pageColumn = new QVBoxLayout(page);
    // The bottom margin of 88 leaves blank space under the last row as room for the button that
    // floats over the content.
    pageColumn->setContentsMargins(0, 8, 0, 88);
    m_list = new HoldReorderListener(page);
    m_list->setObjectName(u"reel-list"_s);
    m_list->setDelayMs(HoldReorderListener::kMenuDelayMs);
    m_list->setEnabled(m_canEdit);
    pageColumn->addWidget(m_list);
    // The scroll area stretches the page to at least its own height; this takes up the surplus, so
    // a short reel stays at the top.
    pageColumn->addStretch(1);
    m_scroll->setWidget(page);
    m_body->addWidget(m_scroll);
    m_body->setCurrentWidget(m_loading);
    column->addWidget(m_body, 1);

    FilmDarkTheme::wrapScreen(this, m_content);

    // The button is in no layout: placeButton() positions it. It is created after m_body, which
    // puts it above that sibling in the stacking order, and after wrapScreen(), so the theme is
    // looked up once the content has been wrapped.
    m_playAll = new AppButton(u"Play all"_s, AppButton::Variant::filled, m_content);
    m_playAll->setObjectName(u"reel-play-all"_s);
    m_playAll->setLeadingIcon(MaterialIcons::icon(u"play_arrow"_s, AppTheme::of(m_content).colors.onPrimary));
    m_playAll->hide();
}

// Deleted here rather than by ~QWidget, so the controller goes while the members and the child
// widgets bound to it still exist.
PlaylistDetailScreen::~PlaylistDetailScreen()
{
    delete m_controller;
    m_controller = nullptr;
}

// A widget can be shown many times; attach() returns at once when a controller already exists.
void PlaylistDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

// No layout moves the floating button, so it is placed again after each resize.
void PlaylistDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void PlaylistDetailScreen::placeButton()
{
    film_screen::placeFloatingButton(m_playAll, m_content);
}

void PlaylistDetailScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    FilmScope* scope = FilmScope::of(this);
    PlaylistDetailController::Dependencies dependencies;
    dependencies.teamId = m_teamId;
    dependencies.playlist = m_playlist;
    dependencies.canEdit = m_canEdit;
    // Without a scope, reels keeps its default and the controller is created all the same.
    if (scope != nullptr) {
        dependencies.reels = scope->clips();
    }
    m_controller = new PlaylistDetailController(std::move(dependencies), this);
    bindScreenMessages(this, m_controller);
    bindCommand(m_playAll, m_controller->command(u"playAll"_s));
    connect(m_controller, &PlaylistDetailController::stateChanged, this, &PlaylistDetailScreen::refresh);
    connect(m_controller, &PlaylistDetailController::playRequested, this, &PlaylistDetailScreen::play);
    connect(m_list, &HoldReorderListener::reordered, m_controller, &PlaylistDetailController::reorder);
    // Started after the connections, so a signal emitted during start() is received. The refresh()
    // that follows draws the current state even if nothing was emitted.
    m_controller->start();
    refresh();
    placeButton();
}

// Reads the stack itself, not the controller, so it tells what is on display; a page that is
// neither the message nor the spinner counts as "list".
QString PlaylistDetailScreen::bodyPage() const
{
    QWidget* page = m_body->currentWidget();
    return page == m_message ? u"message"_s : page == m_loading ? u"loading"_s : u"list"_s;
}

// The order of the checks matters: loading wins over failure, and failure over an empty reel. The
// loading and failure branches leave the old rows in m_list, hidden behind the other page.
void PlaylistDetailScreen::refresh()
{
    if (m_controller == nullptr) {
        return;
    }
    if (m_controller->isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (m_controller->hasFailed()) {
        m_message->setText(QString::fromUtf16(PlaylistDetailController::kLoadFailed));
        m_body->setCurrentWidget(m_message);
        return;
    }
    const QList<ReelRow> rows = m_controller->rows();
    if (rows.isEmpty()) {
        // Drops the rows of the clips that were there before, so none stay behind the message.
        m_list->setItems({});
        m_message->setText(QString::fromUtf16(PlaylistDetailController::kEmpty));
        m_body->setCurrentWidget(m_message);
        return;
    }
    const bool canEdit = m_controller->canEdit();
    // canEdit decides whether a row has edit controls at all, editable whether they respond now.
    // While an editor's change is being saved, canEdit is true and editable false: the controls
    // stay in place but are disabled, so a second change can't start from them.
    const bool editable = canEdit && !m_controller->isSaving();
    QList<QWidget*> widgets;
    // The destructor deletes the controller before ~QWidget deletes the rows, so the callbacks
    // hold a guarded pointer that turns null by itself.
    QPointer<PlaylistDetailController> controller(m_controller);
    for (const ReelRow& row : rows) {
        // Positions count from 1 and the controller's remove() is given an index from 0: the row
        // with badge 3 removes index 2. The number is captured by value because `rows` ends with
        // this call.
        const int index = row.position - 1;
        QWidget* widget = reelRowWidget(
            row, canEdit,
            [controller, index] {
                if (controller) {
                    controller->remove(index);
                }
            },
            m_list);
        widget->setEnabled(!canEdit || editable);
        widgets.append(widget);
    }
    m_list->setItems(widgets);
    m_list->setEnabled(editable);
    m_body->setCurrentWidget(m_scroll);
    placeButton();
}

// Playback starts at clip 0. The dependencies are looked up from this screen because the new page
// has no parent yet and so no window to search.
void PlaylistDetailScreen::play(const QString& title, const QList<CloudClip>& clips)
{
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    auto* page = new PlaylistPlayerScreen(title, clips, 0, PlaylistPlayerScreen::applicationDependencies(this));
    detachViewTask(this, navigator->push(page), QString::fromUtf16(kReelOpenFailed));
}
