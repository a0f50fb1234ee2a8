/*
 * Asks the player's two game mode questions over a given screen and turns the answers into values
 * for the caller. The set-up question is passed on to its dialog, while the folder drawer is built
 * here as a bottom sheet. Each drawer button finishes the sheet with a string, which is translated
 * into a choice after the wait. In both, no value means that nothing was chosen or that the screen
 * has gone.
 */
#include "game_mode_screen_prompts.h"

#include <app/models/folder_look.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/game_mode_heading.h>
#include <app/widgets/playbook/game_mode_setup_dialog.h>
#include <app/widgets/playbook/playbook_divider.h>

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kDrawerExit = u"exit"_s;
const QString kDrawerAllPlays = u"all"_s;
// The prefix keeps folder ids apart from the fixed answers: a folder whose id is "exit" comes back
// as "folder:exit".
const QString kDrawerFolder = u"folder:"_s;

} // namespace

GameModeScreenPrompts::GameModeScreenPrompts(QWidget* screen) : m_screen(screen) {}

QCoro::Task<std::optional<QSet<QString>>> GameModeScreenPrompts::chooseFoldersLeftOut(QList<PlayGroup> groups)
{
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    co_return co_await GameModeSetupDialog::ask(screen, std::move(groups));
}

QCoro::Task<std::optional<GameModeDrawerChoice>>
GameModeScreenPrompts::chooseInFolderDrawer(QList<PlayGroup> keptFolders, std::optional<QString> shownGroupId)
{
    // A local copy in the coroutine's frame, so the steps below don't depend on the member.
    QPointer<QWidget> screen = m_screen;
    if (!screen) {
        co_return std::nullopt;
    }
    const AppTheme& theme = AppTheme::of(screen);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 8);
    auto* heading = new GameModeHeading(u"gameDrawerExit"_s, content);
    column->addWidget(heading);

    auto* sheet = new BottomSheet(content);
    sheet->setObjectName(u"gameModeDrawer"_s);
    sheet->setSnapFractions({0.3, 0.6, 0.9});
    sheet->setCurrentSnap(1);
    QObject::connect(heading->exitButton(), &QAbstractButton::clicked, sheet, [sheet] { sheet->finish(kDrawerExit); });

    // Captures by reference, which holds because it is called only before the wait. The click
    // handler runs later and therefore copies the sheet pointer and the id.
    const auto addTile = [&](const QString& id, const QString& name, const FolderLook& look, bool selected) {
        auto* tile = new FolderTile(id, name, content);
        tile->setIcon(look.iconName, look.color);
        tile->setSelectedFolder(selected);
        QObject::connect(tile, &QAbstractButton::clicked, sheet,
                         [sheet, id] { sheet->finish(id.isEmpty() ? kDrawerAllPlays : kDrawerFolder + id); });
        column->addWidget(tile);
    };
    addTile(QString(), u"All Plays"_s, {u"collections"_s, theme.colors.primary}, !shownGroupId);
    column->addWidget(new PlaybookDivider(Qt::Horizontal, content));
    for (const PlayGroup& group : keptFolders) {
        addTile(group.id, group.name, FolderLook::forName(group.name), shownGroupId == group.id);
    }
    column->addStretch(1);

    const QVariant chosen = co_await sheet->open(screen);
    // An invalid result means the sheet closed without a tap on any entry.
    if (!chosen.isValid()) {
        co_return std::nullopt;
    }
    const QString tapped = chosen.toString();
    // All Plays matches neither branch below and returns the choice as it is made here.
    GameModeDrawerChoice choice;
    if (tapped == kDrawerExit) {
        choice.kind = GameModeDrawerChoice::Kind::exit;
    } else if (tapped.startsWith(kDrawerFolder)) {
        choice.kind = GameModeDrawerChoice::Kind::folder;
        // Cuts the prefix off again: "folder:ab" gives "ab".
        choice.groupId = tapped.mid(kDrawerFolder.size());
    }
    co_return choice;
}
