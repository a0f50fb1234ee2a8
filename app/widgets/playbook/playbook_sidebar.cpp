/*
 * Builds the folder panel once, in the constructor, and afterwards only adjusts the widgets made
 * there. Clicks leave through bound commands or the controller's slots; the controller answers
 * with stateChanged(), and refresh() then copies its view state into the widgets. Colours take a
 * second path, applyThemeColors(), run at construction and on each palette change. Both helpers
 * use members the constructor fills, so it calls them last.
 */
#include "playbook_sidebar.h"

#include <app/controllers/playbook/playbook_controller.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/playbook_divider.h>
#include <app/widgets/playbook/playbook_folder_list.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/popup_menu.h>

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>

using namespace Qt::StringLiterals;

PlaybookSidebar::PlaybookSidebar(PlaybookController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    const PlaybookFlavor& flavor = controller->flavor();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    auto* heading = new QLabel(u"Folders"_s, this);
    QFont headingFont = AppTheme::light().text.titleLarge;
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    heading->setContentsMargins(16, 4, 16, 8);
    column->addWidget(heading);

    m_deletionBar = new QWidget(this);
    m_deletionBar->setObjectName(u"folderDeletionBar"_s);
    m_deletionBar->setAutoFillBackground(true);
    auto* barRow = new QHBoxLayout(m_deletionBar);
    barRow->setContentsMargins(16, 4, 8, 4);
    m_deletionCount = new QLabel(m_deletionBar);
    m_deletionCount->setObjectName(u"folderDeletionCount"_s);
    barRow->addWidget(m_deletionCount, 1);
    m_deletionButton = new AppButton(QString(), AppButton::Variant::text, m_deletionBar);
    m_deletionButton->setObjectName(u"folderDeletionDelete"_s);
    // refresh() shows and hides the whole bar by the selection, so the button is bound with the
    // command's visibility ignored.
    bindCommand(m_deletionButton, controller->command(u"deleteSelectedFolders"_s), CommandVisibility::ignore);
    barRow->addWidget(m_deletionButton);
    column->addWidget(m_deletionBar);
    column->addWidget(new PlaybookDivider(Qt::Horizontal, this));

    // The resizable setting makes the content take the viewport's width, so with the horizontal
    // bar off the rows fit the panel instead of being cut at its right edge.
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"sidebarList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(0);
    scroll->setWidget(content);
    // The list lies on the panel's colour (setWidget turns filling on).
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    m_allPlays = new PlaybookListTile(u"collections"_s, u"All Plays"_s, content);
    m_allPlays->setObjectName(u"sidebarAllPlays"_s);
    // A click does nothing in edit mode, so the shown plays don't change while folders are being
    // checked. m_controller is a QPointer and turns null if the controller is destroyed before the
    // panel.
    connect(m_allPlays, &PlaybookListTile::clicked, this, [this] {
        if (m_controller && !m_controller->state().isEditMode) {
            m_controller->showAllPlays();
        }
    });
    list->addWidget(m_allPlays);
    list->addWidget(new PlaybookDivider(Qt::Horizontal, content));

    const struct {
        QString command;
        QString name;
    } entries[] = {
        {u"openFormations"_s, u"sidebarFormations"_s}, {u"openDefenses"_s, u"sidebarDefenses"_s},
        {u"enterGameMode"_s, u"sidebarGameMode"_s},    {u"openCallSheets"_s, u"sidebarCallSheets"_s},
        {u"openFilmRoom"_s, u"sidebarFilmRoom"_s},
    };
    // Dividers stand only between entries that got a tile, so a hidden entry leaves no stray line.
    // If openFormations is hidden and the next two are visible, openDefenses counts as first and
    // gets no divider; enterGameMode gets one above it.
    bool first = true;
    for (const auto& entry : entries) {
        QAction* command = controller->command(entry.command);
        // Visibility is read once, here: a command hidden at this moment gets no tile for the life
        // of this panel.
        if (!command->isVisible()) {
            continue;
        }
        if (!first && flavor.dividesSidebarEntries) {
            list->addWidget(new PlaybookDivider(Qt::Horizontal, content));
        }
        first = false;
        auto* tile = new PlaybookListTile(QString(), QString(), content);
        tile->setObjectName(entry.name);
        bindCommand(tile, command);
        list->addWidget(tile);
    }
    list->addWidget(new PlaybookDivider(Qt::Horizontal, content));

    m_folders = new PlaybookFolderList(content);
    // The two flags have opposite senses: a flavour that needs a hold before a folder drag must
    // not let the drag start at once.
    m_folders->setDragStartsAtOnce(!flavor.folderDragNeedsHold);
    m_folders->setModel(controller->folders());
    connect(m_folders, &PlaybookFolderList::folderTapped, controller, &PlaybookController::tapFolder);
    connect(m_folders, &PlaybookFolderList::folderCheckToggled, controller, &PlaybookController::toggleFolderCheck);
    // The list hands over the whole group but the controller takes only its id, so this signal
    // needs a lambda where taps and checks connect directly.
    connect(m_folders, &PlaybookFolderList::menuRequested, controller,
            [this](const PlayGroup& group, QPoint globalPosition) {
                if (m_controller) {
                    m_controller->openFolderMenu(group.id, globalPosition);
                }
            });
    // The panel keeps no pointer to the menu, so it searches from the top-level window by object
    // name. findChild() gives null when no menu is open, and one that is already leaving is not
    // finished a second time.
    connect(m_folders, &PlaybookFolderList::dragStarted, this, [this] {
        // The held folder moves: the menu its hold opened gives way to the drag.
        if (auto* menu = window()->findChild<PopupMenu*>(u"folderMenu"_s); menu != nullptr && !menu->isLeaving()) {
            menu->finish();
        }
    });
    connect(m_folders, &PlaybookFolderList::orderChanged, controller, &PlaybookController::reorderFolders);
    list->addWidget(m_folders);
    m_foldersDivider = new PlaybookDivider(Qt::Horizontal, content);
    list->addWidget(m_foldersDivider);
    m_newFolder = new PlaybookListTile(QString(), QString(), content);
    m_newFolder->setObjectName(u"sidebarNewFolder"_s);
    bindCommand(m_newFolder, controller->command(u"newFolder"_s));
    list->addWidget(m_newFolder);
    // The stretch takes up spare height, keeping a short list at the top.
    list->addStretch(1);

    connect(controller, &PlaybookController::stateChanged, this, [this] { refresh(); });
    connect(controller, &PlaybookController::folderCreated, this, &PlaybookSidebar::focusFolder);
    // No signal has arrived yet, so the first colours and state are fetched by hand. Widgets these
    // two calls touch must be created above this point.
    applyThemeColors();
    refresh();
}

// Copies the controller's current state into the widgets. It sets values outright and adds
// nothing, so it may run any number of times, whatever part of the state has changed.
void PlaybookSidebar::refresh()
{
    if (!m_controller) {
        return;
    }
    const PlaybookViewState& state = m_controller->state();
    // Both conditions are needed: edit mode with nothing checked shows no bar, and neither does a
    // selection that remains outside edit mode. The count below is written even while the bar is
    // hidden.
    m_deletionBar->setVisible(state.isEditMode && !state.selectedGroupIds.isEmpty());
    m_deletionCount->setText(QString::number(state.selectedGroupIds.size()) + u" selected"_s);
    m_allPlays->setTrailingText(m_controller->allPlaysCountText());
    m_allPlays->setHighlighted(!state.selectedGroupId);
    m_folders->setEditMode(state.isEditMode);
    // Without folders this line would lie directly under the divider above the list, showing two
    // in a row, so it is hidden at a row count of 0.
    m_foldersDivider->setVisible(m_controller->folders()->rowCount() > 0);
}

void PlaybookSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // applyThemeColors() sets the palette of the deletion bar, a child, and not of the panel
    // itself, so it does not bring this event back here in a loop.
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
}

void PlaybookSidebar::applyThemeColors()
{
    const ColorScheme& c = AppTheme::of(this).colors;
    // The bar fills itself with the Window role, and its label inherits WindowText from it, so one
    // palette colours both. The button gets its colours separately.
    QPalette barPalette = m_deletionBar->palette();
    barPalette.setColor(QPalette::Window, c.errorContainer);
    barPalette.setColor(QPalette::WindowText, c.onErrorContainer);
    m_deletionBar->setPalette(barPalette);
    m_deletionButton->setCustomColors(Qt::transparent, c.onErrorContainer);
    m_newFolder->setAccentColors(c.primary, c.primary);
}

// Runs when the controller reports a new folder. An id without a tile, or a tile that is not
// visible (also when the panel itself is hidden), is passed over, leaving scroll position and
// focus as they were.
void PlaybookSidebar::focusFolder(const QString& groupId)
{
    FolderTile* tile = m_folders->tileFor(groupId);
    if (tile == nullptr || !tile->isVisible()) {
        return;
    }
    m_scroll->ensureWidgetVisible(tile);
    // The coach named the folder at the keyboard: the tile shows the focus as keyboard focus.
    tile->setFocus(Qt::TabFocusReason);
}
