/*
 * Builds the browser's widgets and keeps them in step with a controller that holds the filter, the
 * rows and the loading state. Input travels one way: a chip, combo box, button or list row calls
 * the controller, and the controller's stateChanged signal brings the result back through
 * refresh(), which rewrites the controls from it. The tag chips are the one part made and deleted
 * at run time; the rest is built once. The controller must exist before the content is built, and
 * its signals must be connected before it is started. Work that waits for the user runs in
 * coroutines that watch the tab through a QPointer.
 */
#include "plays_tab.h"

#include <app/controllers/film/plays_game_picker_model.h>
#include <app/controllers/film/plays_list_model.h>
#include <app/models/film/plays_tab_texts.h>
#include <app/services/film_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/eliding_combo_box.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/add_to_tape_sheet.h>
#include <app/widgets/film/plays_row_delegate.h>
#include <app/widgets/horizontal_scroll_row.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/view_task.h>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each text serves as the chip's label, as the end of its key and as the value looked up in the
// filter, so changing one changes all three.
const QStringList kPlaysSides{u"O"_s, u"D"_s, u"ST"_s};
const QStringList kPlaysDowns{u"1st"_s, u"2nd"_s, u"3rd"_s, u"4th"_s};

// Wraps and centres its text, which suits the message pages; a label for a single line has to undo
// both, as the summary does.
QLabel* playsTabLabel(const QString& text, qreal opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::withOpacity(AppTheme::dark().colors.onSurface, opacity));
    label->setPalette(palette);
    return label;
}

// The key becomes the object name, under which the callers also store the chip in m_chips.
AppChip* playsFilterChip(const QString& text, const QString& key, QWidget* parent)
{
    auto* chip = new AppChip(text, AppChip::Variant::filter, parent);
    chip->setObjectName(key);
    chip->setCheckable(true);
    return chip;
}

// The sheet writes to the tapes: the service is held until it closes.
QCoro::Task<std::optional<QString>> openAddToTapeSheet(QPointer<QWidget> context, QStringList cutIds,
                                                        std::shared_ptr<FilmTapesService> tapes, QString teamId)
{
    // The context may already be gone by the time this runs; no value then stands for "nothing
    // chosen".
    if (!context) {
        co_return std::nullopt;
    }
    // `tapes` is a by-value parameter, so it lives in the coroutine's frame and the reference
    // passed on stays valid across the wait.
    co_return co_await showAddToTapeSheet(context, std::move(cutIds), *tapes, std::move(teamId));
}

// Takes its arguments by value because it is suspended while the menu is open, when the caller's
// own copies may be gone.
QCoro::Task<void> chooseFromRowMenu(QPointer<PlaysTab> tab, QString cutId, QRect anchor)
{
    if (!tab) {
        co_return;
    }
    auto* menu = new PopupMenu();
    menu->setObjectName(u"plays-row-menu"_s);
    menu->setLook(PopupMenu::Look::compact());
    menu->addItem(u"add"_s, tab->controller()->addOneLabel(), u"playlist_add"_s);
    // The anchor is in viewport coordinates and the menu is placed in the window's. For a row at
    // 0,0 of 400 x 64 the bottom right is (399, 63), so the menu goes to (239, 63) before mapping.
    const QPoint inWindow = tab->list()->viewport()->mapTo(tab->window(), anchor.bottomRight() - QPoint(160, 0));
    menu->setPosition(inWindow);
    const QVariant chosen = co_await menu->open(tab);
    // The tab can be destroyed while the menu is open, so it is checked again before use. Any
    // answer other than "add" ends here without a change.
    if (!tab || chosen.toString() != u"add"_s) {
        co_return;
    }
    co_await tab->controller()->addOne(cutId);
}

} // namespace

PlaysTab::PlaysTab(QString teamId, std::shared_ptr<FilmService> service, std::optional<QString> mode, bool canEdit,
                   PlaysTabController::OnAdd onAdd, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"plays-tab"_s);
    PlaysTabController::Dependencies dependencies;
    dependencies.teamId = teamId;
    // Plain pointers into the service, which do not keep it alive; the shared pointer caught by
    // addToTapeSheet below does, for as long as that function exists.
    dependencies.cuts = &service->cuts();
    dependencies.games = &service->games();
    dependencies.mode = std::move(mode);
    dependencies.canEdit = canEdit;
    dependencies.onAdd = std::move(onAdd);
    QPointer<QWidget> self(this);
    // Shares ownership of the whole FilmService while pointing at its tapes, so whoever holds
    // `tapes` keeps the service alive too.
    const std::shared_ptr<FilmTapesService> tapes(service, &service->tapes());
    dependencies.addToTapeSheet = [self, tapes, teamId](QStringList cutIds) {
        return openAddToTapeSheet(self, std::move(cutIds), tapes, teamId);
    };
    // Answers whether the tab still exists, not whether it is visible: a tab on a hidden page
    // still counts as shown.
    dependencies.isShown = [self] { return !self.isNull(); };
    m_controller = new PlaysTabController(std::move(dependencies), this);
    bindScreenMessages(this, m_controller);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    // One label serves both the error and the no-plays page; refresh() sets its text before
    // showing it.
    m_message = playsTabLabel(QString(), 0.7, m_pages);
    m_message->setObjectName(u"plays-message"_s);
    m_pages->addWidget(m_message);
    m_loading = new QWidget(m_pages);
    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch();
    loading->addWidget(new CircularProgressIndicator(36, 3.5, m_loading), 0, Qt::AlignHCenter);
    loading->addStretch();
    m_pages->addWidget(m_loading);
    // buildContent() reads the controller's models and canEdit(), so this has to come after
    // m_controller is made.
    m_pages->addWidget(buildContent());
    layout->addWidget(m_pages);

    // Connected before start(), so that no signal sent while starting is missed. The refresh() in
    // between gives the tab a valid page before loading begins.
    connect(m_controller, &PlaysTabController::stateChanged, this, &PlaysTab::refresh);
    connect(m_controller, &PlaysTabController::tagLabelsChanged, this, &PlaysTab::refreshTagChips);
    connect(m_controller, &PlaysTabController::playerRequested, this, &PlaysTab::openPlayer);
    refresh();
    m_controller->start();
}

PlaysTab::~PlaysTab() = default;

// Builds the filter lines, the summary line and the list from top to bottom. Texts and check marks
// that depend on state are left to refresh().
QWidget* PlaysTab::buildContent()
{
    m_content = new QWidget(m_pages);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);

    auto* first = new QHBoxLayout();
    first->setContentsMargins(12, 0, 12, 0);
    m_gamePicker = new ElidingComboBox(m_content);
    m_gamePicker->setObjectName(u"plays-game-picker"_s);
    m_gamePicker->setModel(m_controller->gamePicker());
    // QComboBox sends activated when the user picks an entry, not when code sets the index, so
    // refreshGames() does not choose a game again.
    connect(m_gamePicker, &QComboBox::activated, this,
            [this](int row) { m_controller->chooseGame(m_controller->gamePicker()->gameAt(row)); });
    first->addWidget(m_gamePicker, 1);
    for (const QString& side : kPlaysSides) {
        AppChip* chip = playsFilterChip(side, u"plays-side-"_s + side, m_content);
        // clicked is sent for a press by the user but not for setChecked(), so refresh() can set
        // the check mark without toggling the filter back.
        connect(chip, &QAbstractButton::clicked, this, [this, side] { m_controller->toggleSide(side); });
        m_chips.insert(chip->objectName(), chip);
        first->addWidget(chip);
    }
    column->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setContentsMargins(12, 0, 12, 0);
    m_downCaption = playsTabLabel(u"Down"_s, 0.7, m_content);
    second->addWidget(m_downCaption);
    for (int down = 1; down <= 4; ++down) {
        // Downs count from 1 and the list from 0: down 3 takes the text at index 2, "3rd", and the
        // key "plays-down-3".
        AppChip* chip = playsFilterChip(kPlaysDowns.at(down - 1), u"plays-down-"_s + QString::number(down), m_content);
        connect(chip, &QAbstractButton::clicked, this, [this, down] { m_controller->toggleDown(down); });
        m_chips.insert(chip->objectName(), chip);
        second->addWidget(chip);
    }
    second->addStretch(1);
    m_tagMatch = new SegmentedControl(m_content);
    m_tagMatch->setObjectName(u"plays-tag-match"_s);
    m_tagMatch->setSegments({u"Any"_s, u"All"_s});
    // Segment 1 is "All" and any other index counts as "Any"; refresh() maps the mode back the
    // same way, so the order of the segments matters.
    connect(m_tagMatch, &SegmentedControl::currentIndexChanged, this,
            [this](int index) { m_controller->setTagMatch(index == 1 ? TagMatch::all : TagMatch::any); });
    second->addWidget(m_tagMatch);
    column->addLayout(second);

    m_tagLine = new QWidget(m_content);
    auto* third = new QHBoxLayout(m_tagLine);
    third->setContentsMargins(12, 0, 12, 0);
    // Holds just the tag chips, which refreshTagChips() fills in later; the scroll row around it
    // lets them run wider than the tab.
    m_tagChips = new QWidget();
    auto* chipsLayout = new QHBoxLayout(m_tagChips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(6);
    m_tagScroll = new HorizontalScrollRow(m_tagChips, Qt::AlignLeft, m_tagLine);
    third->addWidget(m_tagScroll, 1);
    // Belongs to the tag line, so hiding that line hides this button as well, whatever its own
    // visibility.
    m_clear = new AppButton(u"Clear"_s, AppButton::Variant::text, m_tagLine);
    m_clear->setObjectName(u"plays-clear"_s);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_controller->clear(); });
    third->addWidget(m_clear);
    column->addWidget(m_tagLine);

    auto* playRow = new QHBoxLayout();
    playRow->setContentsMargins(16, 0, 12, 0);
    m_summary = playsTabLabel(QString(), 0.8, m_content);
    m_summary->setObjectName(u"plays-summary"_s);
    m_summary->setWordWrap(false);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_summary->setMinimumWidth(40);
    // With the Ignored policy the length of the text has no say in the layout: the label takes the
    // width the buttons leave, down to 40 pixels. The tooltip set in refresh() carries the full
    // summary.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    playRow->addWidget(m_summary, 1);
    m_addAll = new AppButton(QString(), AppButton::Variant::outlined, m_content);
    m_addAll->setObjectName(u"plays-add-all"_s);
    m_addAll->setVisible(m_controller->canEdit());
    connect(m_addAll, &QAbstractButton::clicked, this,
            [this] { detachViewTask(this, m_controller->addAll(), u"Couldn't add: "_s); });
    playRow->addWidget(m_addAll);
    m_playAll = new AppButton(u"Play all"_s, AppButton::Variant::filled, m_content);
    m_playAll->setObjectName(u"plays-play-all"_s);
    m_playAll->setIconName(u"play_arrow"_s);
    connect(m_playAll, &QAbstractButton::clicked, this, [this] { m_controller->playAll(); });
    playRow->addWidget(m_playAll);
    column->addLayout(playRow);

    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // HexArgb writes the alpha into the colour name; the default form would drop it and draw a
    // solid line.
    divider->setStyleSheet(u"background: %1; border: none;"_s.arg(
        AppTheme::withOpacity(AppTheme::dark().colors.onSurface, 0.12).name(QColor::HexArgb)));
    column->addWidget(divider);

    m_listPages = new QStackedWidget(m_content);
    m_list = new QListView(m_listPages);
    m_list->setObjectName(u"plays-list"_s);
    m_list->setModel(m_controller->model());
    m_delegate = new PlaysRowDelegate(m_controller->canEdit(), m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Rows are acted on through the delegate's signals, so the view needs no selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays the items out in portions and handles events in between, so a long list does not freeze
    // the window: 500 items go in as 200, 200 and 100.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    connect(m_delegate, &PlaysRowDelegate::rowActivated, this, [this](int index) { m_controller->openRow(index); });
    connect(m_delegate, &PlaysRowDelegate::menuRequested, this, &PlaysTab::showRowMenu);
    m_listPages->addWidget(m_list);
    m_noMatches = playsTabLabel(QString::fromUtf16(plays_tab_texts::kNoMatches), 0.7, m_listPages);
    m_noMatches->setObjectName(u"plays-no-matches"_s);
    m_listPages->addWidget(m_noMatches);
    column->addWidget(m_listPages, 1);
    return m_content;
}

// Picks the page from the controller's view, then copies the whole state into the controls. The
// error, loading and no-plays cases return early, so the controls keep their old values until the
// content is shown again.
void PlaysTab::refresh()
{
    using View = PlaysTabController::View;
    const View view = m_controller->view();
    switch (view) {
    case View::error:
        m_message->setText(m_controller->errorText());
        m_pages->setCurrentWidget(m_message);
        return;
    case View::loading:
        m_pages->setCurrentWidget(m_loading);
        return;
    case View::noPlays:
        m_message->setText(plays_tab_texts::noPlaysText(m_controller->canEdit()));
        m_pages->setCurrentWidget(m_message);
        return;
    // Both keep the content page, so the filters stay within reach when they leave nothing to
    // list.
    case View::noMatches:
    case View::list:
        break;
    }
    m_pages->setCurrentWidget(m_content);
    // The cast gives both branches one type; QListView* and QLabel* have no common one that the
    // compiler would pick by itself.
    m_listPages->setCurrentWidget(view == View::list ? static_cast<QWidget*>(m_list) : m_noMatches);
    refreshGames();
    const PlaysFilter& filter = m_controller->filter();
    for (const QString& side : kPlaysSides) {
        // The lookup is used without a null check: it relies on buildContent() having stored a
        // chip under the same key for each side.
        m_chips.value(u"plays-side-"_s + side)->setChecked(filter.sides.contains(side));
    }
    for (int down = 1; down <= 4; ++down) {
        m_chips.value(u"plays-down-"_s + QString::number(down))->setChecked(filter.downs.contains(down));
    }
    {
        // Without the blocker, setting the index could call setTagMatch() and feed the state just
        // read back into the controller. The braces end the block right after.
        const QSignalBlocker block(m_tagMatch);
        m_tagMatch->setCurrentIndex(filter.tagMatch == TagMatch::all ? 1 : 0);
    }
    m_tagMatch->setVisible(m_controller->showsTagMatch());
    refreshTagChips();
    // Playing and adding both work on the visible rows, so neither is offered when the filter
    // leaves none.
    const bool any = !m_controller->visibleRows().isEmpty();
    m_summary->setText(m_controller->summary());
    m_summary->setToolTip(m_controller->summary());
    m_addAll->setText(m_controller->addAllLabel());
    m_addAll->setEnabled(any);
    m_playAll->setEnabled(any);
}

void PlaysTab::refreshGames()
{
    // Keeps listeners of the combo box from taking this change for a choice by the user.
    const QSignalBlocker block(m_gamePicker);
    m_gamePicker->setCurrentIndex(m_controller->gamePicker()->rowOf(m_controller->filter().gameId));
}

// Runs on each refresh and also alone when the tag labels change. Chips are rebuilt when the ids
// or their order differ; otherwise the existing ones are updated, which keeps the widgets in
// place.
void PlaysTab::refreshTagChips()
{
    const QStringList& ids = m_controller->tagChipIds();
    if (ids != m_tagChipIds) {
        for (const QString& id : std::as_const(m_tagChipIds)) {
            // take() removes the entry before the chip is deleted, so m_chips keeps no dangling
            // pointer. This loop needs the old ids and must run before m_tagChipIds is replaced.
            // Going from a, b to a, c deletes both old chips and makes two new ones.
            delete m_chips.take(u"plays-tag-"_s + id);
        }
        m_tagChipIds = ids;
        auto* layout = static_cast<QHBoxLayout*>(m_tagChips->layout());
        for (const QString& id : ids) {
            AppChip* chip = playsFilterChip(m_controller->tagLabel(id), u"plays-tag-"_s + id, m_tagChips);
            connect(chip, &QAbstractButton::clicked, this, [this, id] { m_controller->toggleTag(id); });
            m_chips.insert(chip->objectName(), chip);
            layout->addWidget(chip);
        }
        // The container has to grow or shrink to its new chips by hand before the scroll row is
        // told that its size hint may have changed.
        m_tagChips->adjustSize();
        m_tagScroll->updateGeometry();
    }
    for (const QString& id : ids) {
        AppChip* chip = m_chips.value(u"plays-tag-"_s + id);
        // Set each time, not just on creation, because a label can change while its id stays the
        // same.
        chip->setText(m_controller->tagLabel(id));
        chip->setChecked(m_controller->filter().tags.contains(id));
    }
    m_tagLine->setVisible(!ids.isEmpty());
    m_clear->setVisible(m_controller->showsClear());
}

AppChip* PlaysTab::chip(const QString& key) const
{
    // An unknown key gives a null pointer, for instance a tag that has no chip at the moment.
    return m_chips.value(key);
}

QString PlaysTab::page() const
{
    QWidget* current = m_pages->currentWidget();
    if (current == m_loading) {
        return u"loading"_s;
    }
    if (current == m_content) {
        return u"content"_s;
    }
    // The error and no-plays cases share m_message, so the current widget cannot tell them apart
    // and the controller's view decides.
    return m_controller->view() == PlaysTabController::View::error ? u"error"_s : u"noPlays"_s;
}

QString PlaysTab::listPage() const
{
    return m_listPages->currentWidget() == m_list ? u"list"_s : u"noMatches"_s;
}

QRect PlaysTab::itemRect(const QString& key) const
{
    const PlaysListModel* model = m_controller->model();
    // Searches row by row for the first matching key, so the cost grows with the length of the
    // list. Headers are searched as well as plays.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        if (index.data(PlaysListModel::KeyRole).toString() == key) {
            return m_list->visualRect(index);
        }
    }
    return {};
}

void PlaysTab::showRowMenu(const QString& cutId, const QRect& itemRect)
{
    // The coroutine gets a QPointer instead of `this`, since the tab may be destroyed before the
    // user answers the menu.
    detachViewTask(this, chooseFromRowMenu(QPointer<PlaysTab>(this), cutId, itemRect), u"Couldn't add: "_s);
}

void PlaysTab::openPlayer(const QList<PlayRow>& rows, int start)
{
    emit playerRequested(rows, start);
}
