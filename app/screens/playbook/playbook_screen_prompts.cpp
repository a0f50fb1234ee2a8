/*
 * Puts the playbook's questions on screen as dialogs, menus and bottom sheets, and hands the
 * answers back to the awaiting caller. Questions with a widget of their own are passed on; the
 * command sheet, the folder picker and the folder drawer are built here from list tiles. Each tile
 * finishes its sheet or dialog with a string id, and the code after the wait turns that id into a
 * command, a folder or an action. Screen, controller and commands may go away during a wait, so
 * what is needed afterwards is held in QPointers and checked again. The drawer alone acts on the
 * controller itself instead of returning an answer.
 */
#include "playbook_screen_prompts.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/playbook_controller.h>
#include <app/models/folder_look.h>
#include <app/providers/mode_playbook.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/playbook/add_plays_sheet.h>
#include <app/widgets/playbook/folder_name_dialog.h>
#include <app/widgets/playbook/playbook_divider.h>
#include <app/widgets/playbook/playbook_list_tile.h>
#include <app/widgets/popup_menu.h>

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace {

// Width in pixels to which a play's name is shortened in the heading of its options sheet.
constexpr int kSheetTitleWidth = 560;

BottomSheet* playbookSheet(const QString& name)
{
    auto* sheet = new BottomSheet();
    sheet->setObjectName(name);
    sheet->setPanelRadii(20, 20, 0, 0);
    return sheet;
}

QLabel* sheetHeading(const QString& text, QWidget* parent, const QFont& font)
{
    auto* heading = new QLabel(text, parent);
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    heading->setContentsMargins(20, 4, 20, 12);
    return heading;
}

} // namespace

PlaybookScreenPrompts::PlaybookScreenPrompts(QWidget* screen, PlaybookController* controller, AnchorFor anchorFor)
    : m_screen(screen), m_controller(controller), m_anchorFor(std::move(anchorFor))
{
}

QCoro::Task<bool> PlaybookScreenPrompts::confirm(ConfirmPrompt prompt)
{
    // A screen that has gone counts as a refusal, so the action being confirmed doesn't go ahead.
    if (!m_screen) {
        co_return false;
    }
    co_return co_await AppDialog::ask(m_screen, std::move(prompt));
}

QCoro::Task<QAction*> PlaybookScreenPrompts::chooseCommand(CommandMenuPrompt prompt)
{
    // These two kinds open as bottom sheets; any other kind becomes a popup menu.
    if (prompt.kind == QLatin1StringView(kCreateNewSheet) || prompt.kind == QLatin1StringView(kPlayOptionsSheet)) {
        co_return co_await _chooseFromSheet(std::move(prompt));
    }
    co_return co_await _chooseFromMenu(std::move(prompt));
}

QCoro::Task<QAction*> PlaybookScreenPrompts::_chooseFromMenu(CommandMenuPrompt prompt)
{
    // The anchor callback may be unset, which leaves the anchor null. It has to be asked before
    // the prompt is moved away below.
    QPointer<QWidget> anchor = m_anchorFor ? m_anchorFor(prompt) : nullptr;
    // Stays empty for kinds other than the two named below, so those menus get no look from here.
    std::function<void(PopupMenu*)> style;
    if (prompt.kind == QLatin1StringView(kPlayContextMenu)) {
        style = [](PopupMenu* menu) { menu->setLook(PopupMenu::Look::compact()); };
    } else if (prompt.kind == QLatin1StringView(kFolderMenu)) {
        // Standard 48-pixel rows, corners of radius 12.
        style = [](PopupMenu* menu) { menu->setLook(PopupMenu::Look{.cornerRadius = 12}); };
    }
    co_return co_await chooseFromMenu(m_screen, std::move(prompt), anchor, std::move(style));
}

QCoro::Task<QAction*> PlaybookScreenPrompts::_chooseFromSheet(CommandMenuPrompt prompt)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return nullptr;
    }
    const AppTheme& theme = AppTheme::of(screen);
    const ColorScheme& c = theme.colors;
    const bool createNew = prompt.kind == QLatin1StringView(kCreateNewSheet);
    BottomSheet* sheet = playbookSheet(prompt.kind);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, createNew ? 16 : 12);
    column->setSpacing(0);
    if (createNew) {
        column->addWidget(sheetHeading(prompt.title, content, AppTheme::light().text.titleLarge));
    } else {
        QLabel* name = sheetHeading(QString(), content, AppTheme::light().text.titleMedium);
        // The label is made empty and given its bold font first, so that the name is measured in
        // the font it is drawn with.
        name->setText(name->fontMetrics().elidedText(prompt.title, Qt::ElideRight, kSheetTitleWidth));
        column->addWidget(name);
    }
    column->addWidget(new PlaybookDivider(Qt::Horizontal, content));
    for (QAction* command : prompt.commands) {
        // Hidden commands get no tile and so can't be chosen from the sheet.
        if (!command->isVisible()) {
            continue;
        }
        // The tile returns the command's id and not its pointer, because the command may be
        // deleted while the sheet is open.
        const QString id = commandMenuId(command);
        auto* tile = new PlaybookListTile(commandIconName(command), command->text(), content);
        if (createNew) {
            tile->setObjectName(id);
            tile->setSubtitle(u"Create a blank play with default formation"_s);
            tile->setAccentColors(c.primary, QColor());
        } else {
            tile->setObjectName(u"option_"_s + id);
            const bool destructive = isDestructiveCommand(command);
            // Edit passes the primary colour as its first accent only, a destructive command the
            // error colour for both. The others pass QColor(), which is an invalid colour.
            tile->setAccentColors(id == u"edit"_s ? c.primary : (destructive ? c.error : QColor()),
                                  destructive ? c.error : QColor());
        }
        QObject::connect(tile, &PlaybookListTile::clicked, sheet, [sheet, id] { sheet->finish(QVariant(id)); });
        column->addWidget(tile);
    }
    sheet->setContent(content);
    // Taken before the wait, while the plain pointers in the prompt are still good. Each QPointer
    // turns null if its command is deleted meanwhile.
    QList<QPointer<QAction>> commands(prompt.commands.cbegin(), prompt.commands.cend());
    const QVariant chosen = co_await sheet->open(screen);
    QList<QAction*> left;
    // Only commands that outlived the sheet are searched for the chosen id, so a deleted one is
    // never handed back.
    for (const QPointer<QAction>& command : commands) {
        if (command) {
            left.append(command);
        }
    }
    co_return chosenCommand(left, chosen);
}

// Gives back the id of the folder that was tapped, whether or not it already holds the play. The
// check box shows only how things stood on opening; the caller decides what the tap changes. One
// tap ends the dialog, so a single folder is chosen at a time.
QCoro::Task<std::optional<QString>> PlaybookScreenPrompts::chooseFolderFor(Play play, QList<PlayGroup> groups)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    const ColorScheme& c = AppTheme::of(screen).colors;
    auto* dialog = new AppDialog(u"Add to Folder"_s);
    dialog->setObjectName(u"addToFolderDialog"_s);
    dialog->setCancelVisible(false);
    dialog->setActionText(u"Close"_s);
    if (groups.isEmpty()) {
        dialog->setMessage(u"No folders available. Create a folder first."_s);
    } else {
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const PlayGroup& group : groups) {
            const bool holds = group.playIds.contains(play.id);
            auto* row = new PlaybookListTile(holds ? u"check_box"_s : u"check_box_outline_blank"_s, group.name, list);
            row->setObjectName(u"folderRow_"_s + group.id);
            row->setAccentColors(holds ? c.primary : c.onSurfaceVariant, QColor());
            // The click comes after the loop has ended, so the handler keeps its own copy of the
            // id.
            const QString id = group.id;
            QObject::connect(row, &PlaybookListTile::clicked, dialog, [dialog, id] { dialog->finish(QVariant(id)); });
            rows->addWidget(row);
        }
        dialog->setContent(list);
    }
    const QVariant chosen = co_await dialog->open(screen);
    // A tapped row finishes the dialog with a QString. A result of another type, or none at all,
    // counts as no choice.
    if (chosen.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return chosen.toString();
}

QCoro::Task<std::optional<QString>> PlaybookScreenPrompts::askNewFolderName()
{
    // A screen that has gone gives no value, so the caller is left without a name to create a
    // folder from.
    if (!m_screen) {
        co_return std::nullopt;
    }
    co_return co_await FolderNameDialog::askNewFolder(m_screen);
}

QCoro::Task<std::optional<QString>> PlaybookScreenPrompts::askFolderTitle(QString currentName)
{
    if (!m_screen) {
        co_return std::nullopt;
    }
    co_return co_await FolderNameDialog::askFolderTitle(m_screen, std::move(currentName));
}

QCoro::Task<std::optional<QStringList>> PlaybookScreenPrompts::choosePlaysToAdd(QList<Play> candidates)
{
    // With the screen gone there is no value, which differs from an empty list of plays.
    if (!m_screen) {
        co_return std::nullopt;
    }
    co_return co_await AddPlaysSheet::ask(m_screen, std::move(candidates));
}

// Builds the drawer from the controller's present folders and flavor, waits for one tap, then
// carries it out on the controller. Everything read by reference from the controller is used
// before the wait; afterwards only the guarded pointer is used.
QCoro::Task<void> PlaybookScreenPrompts::showFolderDrawer()
{
    QPointer<QWidget> screen = m_screen;
    QPointer<PlaybookController> controller = m_controller;
    // The folder rows come from the library, so without one there is nothing to open.
    if (!screen || !controller || controller->library() == nullptr) {
        co_return;
    }
    const ColorScheme& c = AppTheme::of(screen).colors;
    const PlaybookFlavor& flavor = controller->flavor();
    BottomSheet* sheet = playbookSheet(u"folderDrawer"_s);
    sheet->setSnapFractions({0.3, 0.6, 0.9});
    sheet->setCurrentSnap(1);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headingRow = new QHBoxLayout();
    headingRow->setContentsMargins(20, 0, 12, 8);
    auto* heading = new QLabel(u"Folders"_s, content);
    QFont headingFont = AppTheme::light().text.titleLarge;
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    headingRow->addWidget(heading, 1);
    auto* edit = new AppButton(u"Edit"_s, AppButton::Variant::text, content);
    edit->setObjectName(u"drawerEdit"_s);
    // Takes the same way as the list entries: the id "edit" is matched in the table at the end and
    // runs toggleEdit.
    QObject::connect(edit, &AppButton::clicked, sheet, [sheet] { sheet->finish(QVariant(u"edit"_s)); });
    headingRow->addWidget(edit);
    column->addLayout(headingRow);
    column->addWidget(new PlaybookDivider(Qt::Horizontal, content));

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(u"drawerList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listWidget = new QWidget(scroll);
    auto* list = new QVBoxLayout(listWidget);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(0);
    scroll->setWidget(listWidget);
    // Must come after setWidget(), which switches the widget's own background filling on. With it
    // and the viewport's left on, the list would cover the sheet's colour.
    listWidget->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch gives the list all the height left under the heading, so that a long list
    // scrolls while the heading stays in place.
    column->addWidget(scroll, 1);

    // The id serves twice, in the tile's object name and as the sheet's result, so a new entry
    // needs a matching row in the table below. The tile is returned so that the caller can colour
    // it.
    const auto addEntry = [&](const QString& icon, const QString& title, const QString& id, const QString& trailing,
                              bool highlighted) {
        auto* tile = new PlaybookListTile(icon, title, listWidget);
        tile->setObjectName(u"drawer_"_s + id);
        tile->setTrailingText(trailing);
        tile->setHighlighted(highlighted);
        QObject::connect(tile, &PlaybookListTile::clicked, sheet, [sheet, id] { sheet->finish(QVariant(id)); });
        list->addWidget(tile);
        return tile;
    };
    // A reference into the controller's state, read only while the entries are built.
    const std::optional<QString>& shown = controller->state().selectedGroupId;
    addEntry(u"collections"_s, u"All Plays"_s, u"all"_s, controller->allPlaysCountText(), !shown);
    // In stored order; the drawer neither reorders folders nor offers their gestures.
    for (const PlayGroup& group : controller->library()->groups()) {
        const FolderLook look = FolderLook::forName(group.name);
        // The prefix keeps a folder's id from being taken for a fixed entry: a folder with the id
        // "all" answers "folder:all".
        PlaybookListTile* row = addEntry(look.iconName, group.name, u"folder:"_s + group.id,
                                         QString::number(group.playIds.size()), shown == group.id);
        row->setAccentColors(look.color, QColor());
    }
    list->addWidget(new PlaybookDivider(Qt::Horizontal, listWidget));
    addEntry(u"grid_view"_s, u"Formations"_s, u"formations"_s, QString(), false);
    if (flavor.dividesSidebarEntries) {
        list->addWidget(new PlaybookDivider(Qt::Horizontal, listWidget));
    }
    addEntry(u"shield"_s, u"Defenses"_s, u"defenses"_s, QString(), false);
    // The entry is added only for a flavor with game mode, so enterGameMode can't be reached from
    // this drawer in the others.
    if (flavor.hasGameMode) {
        addEntry(u"sports_football"_s, u"Game Mode"_s, u"gameMode"_s, QString(), false);
    }
    list->addWidget(new PlaybookDivider(Qt::Horizontal, listWidget));
    PlaybookListTile* add = addEntry(u"add_circle_outline"_s, u"New Folder"_s, u"newFolder"_s, QString(), false);
    add->setAccentColors(c.primary, c.primary);
    list->addStretch(1);
    sheet->setContent(content);

    // A sheet closed without a tap gives an invalid QVariant, whose toString() is empty, and the
    // check below then ends the flow.
    const QString id = (co_await sheet->open(screen)).toString();
    if (!controller || id.isEmpty()) {
        co_return;
    }
    if (id.startsWith(u"folder:"_s)) {
        // 7 is the length of "folder:", so "folder:ab12" shows the folder "ab12". The number must
        // change along with the prefix.
        controller->showFolder(id.mid(7));
        co_return;
    }
    // Links each entry's id to the name of the controller command it runs. The ids must match
    // those given to addEntry() and to the Edit button; an id missing here does nothing when
    // tapped.
    const struct {
        QString id;
        QString command;
    } choices[] = {
        {u"edit"_s, u"toggleEdit"_s},         {u"all"_s, u"showAllPlays"_s},
        {u"formations"_s, u"openFormations"_s}, {u"defenses"_s, u"openDefenses"_s},
        {u"gameMode"_s, u"enterGameMode"_s},    {u"newFolder"_s, u"newFolder"_s},
    };
    for (const auto& choice : choices) {
        // The ids in the table are distinct, so at most one command is triggered.
        if (choice.id == id) {
            controller->command(choice.command)->trigger();
        }
    }
}
